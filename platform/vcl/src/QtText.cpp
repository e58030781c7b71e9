/*
 * Converts text between the program's GBK bytes and Qt's UTF-16 strings, passing through UTF-8 on
 * the way back to GBK.
 */
#include "vcl/QtText.h"

#include "rtl/Gbk.h"

namespace vcl {

QString ToQString(std::string_view gbk) {
  std::u16string u = rtl::GbkToUtf16(gbk);
  return QString(reinterpret_cast<const QChar*>(u.data()), static_cast<qsizetype>(u.size()));
}

std::string FromQString(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  return rtl::Utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

}  // namespace vcl
