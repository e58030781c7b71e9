<?xml version="1.0" encoding="UTF-8"?>
<!-- A conversation history as a page: one block per run of the program, each
     message with its time, its sender and its text. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no"/>

  <xsl:key name="session" match="Message" use="@SessionID"/>

  <xsl:template match="/Log">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <title>消息历史记录</title>
        <style type="text/css">
          body { font-family: "Times New Roman", serif; font-size: 10pt; color: #333333; background: #ececec; }
          .session { color: #999999; font-size: 9pt; margin-top: 12px; border-bottom: 1px solid #d5d5d5; }
          .head { color: #808080; }
          .from { color: #f47220; font-weight: bold; }
          .text { margin-left: 16px; margin-bottom: 6px; }
        </style>
      </head>
      <body>
        <xsl:for-each select="Message[generate-id() = generate-id(key('session', @SessionID)[1])]">
          <div class="session">
            <xsl:text>会话 </xsl:text>
            <xsl:value-of select="@SessionID"/>
            <xsl:text>  </xsl:text>
            <xsl:value-of select="@Date"/>
          </div>
          <xsl:for-each select="key('session', @SessionID)">
            <div class="head">
              <span class="from"><xsl:value-of select="From/User/@FriendlyName"/></span>
              <xsl:text> → </xsl:text>
              <xsl:value-of select="To/User/@FriendlyName"/>
              <xsl:text>  </xsl:text>
              <xsl:value-of select="@Time"/>
            </div>
            <div class="text"><xsl:value-of select="Text"/></div>
          </xsl:for-each>
        </xsl:for-each>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
