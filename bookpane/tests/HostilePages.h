#pragma once
// The pages that try the host: each a page and the script of what it asks, for a
// panehost started on it. A test runs each and holds the host's loop to a hang
// bound; a bench times the same against the window's goal.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace bookpane_test {

struct THostilePage {
  std::string what;
  std::string page;    // the page's body
  std::string script;  // the host's lines: the page's request and a wait for what it brings
  std::string madeLast = "";  // the page's last answer ("js=..."), where the case checks it
  bool held = false;          // the item's server (/items/held.mp3) holds its reply while the host runs
  // The file service (kVoiceUploadPath) holds its reply to a voice answer's upload
  // while the host runs; the voice item (/items/voice.mp3) is served and the
  // microphone (VoiceWav) speaks.
  bool heldUpload = false;
};

// Where a voice item's answer goes up on the file service.
inline const std::string kVoiceUploadPath = "/tool/client/activex/uploadVoice/";

// A learner who speaks without a pause for a second, again and again: a loud tone,
// as a WAV for the virtual card's microphone ("loop:" + the file).
inline void WriteVoiceWav(const std::string& path) {
  constexpr uint32_t kRate = 22050, kBytes = kRate * 2;
  std::string wav = "RIFF";
  auto put = [&wav](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) wav += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(36 + kBytes, 4);
  wav += "WAVEfmt ";
  put(16, 4), put(1, 2), put(1, 2), put(kRate, 4), put(kRate * 2, 4), put(2, 2), put(16, 2);
  wav += "data";
  put(kBytes, 4);
  for (uint32_t i = 0; i < kRate; ++i) put((i / 25) % 2 ? 20000 : static_cast<uint16_t>(-20000), 2);
  std::ofstream(path, std::ios::binary) << wav;
}

// What a page's "another page" is: a page of one e-book pane, book.html beside it.
inline const std::string kHostileBookPage =
    "<body style='margin:0'><object id=P classid='clsid:F3144D1E-EB83-42EC-9165-66027AE622BF'"
    " style='display:block;width:600px;height:400px'></object>";

// The pages for items served by server ("http://127.0.0.1:port"): /items/held.mp3
// held, /items/huge.mp3 longer than a download may be.
inline std::vector<THostilePage> HostilePages(const std::string& server) {
  const std::string item = "<body style='margin:0'><object id=P classid='clsid:6B281EC9-841E-4AC3-8534-E6C2559417A5'"
                           " style='display:block;width:600px;height:400px'></object>";
  std::string many;
  for (int n = 0; n < 200; ++n)
    many += "<object classid='clsid:6B281EC9-841E-4AC3-8534-E6C2559417A5' style='width:20px;height:20px'></object>";
  // The loop has run through whole turns of the item's loading caption: a pane whose
  // item held the loop would not have drawn them.
  const std::string turns = "until Panel1Caption matches ^Loading\\.{7}( |$)\nuntil Panel1Caption matches ^Loading\\.( |$)\n"
                            "until Panel1Caption matches ^Loading\\.{7}( |$)\n";
  return {
      {"a dictionary window as large as the numbers go", kHostileBookPage,
       "js P.msg = 'http://a.example/d.asp?PanelID=5&w=2147483647&h=2147483647&url=about:blank'\n"
       "until Panel_Dict shown\n"},
      {"a local file of the system as the book sheet's top page", kHostileBookPage,
       "js P.msg = 'http://a.example/p.asp?PanelID=1&url=file:///etc/passwd'\nuntil Panel1 hidden\n"},
      {"an item the pane refuses, then another page", item,
       "js P.msg = '" + server + "/items/'\n" + turns + "js location.href = 'book.html'; 1\nuntil Panel1Caption hidden\nuntil Panel1 shown\n"},
      // Its announced length is past a file's bound: the pane gives it up at once and says so.
      {"an item larger than a download may be", item,
       "js P.msg = '" + server + "/items/huge.mp3'\nuntil Panel1Caption has 无法连接到网络。\n"},
      {"an item whose server takes the request and sends nothing", item,
       "js P.msg = '" + server + "/items/held.mp3'\n" + turns, "", true},
      // A take recorded on the voice item, then its answer read: the upload of the take
      // goes to a file service that holds it, and the page's read waits for it.
      {"a voice item's answer read while its upload is held", item,
       "js P.msg = '" + server + "/items/voice.mp3'\nuntil Panel1 hidden\nclick VekButton_Record_Start\n"
       "until Label_Record has 录音已经开始\nfilesize data/vizu/pane/User/user.mivo 11069\n"
       "click VekButton_Record_Stop\nuntil Label_Record has 录音已经结束\njs typeof P.Answer\n",
       "js=string", false, true},
      {"two hundred panes", "<body style='margin:0'>",
       "js document.body.insertAdjacentHTML('beforeend', \"" + many + "\"); 1\nuntil Panel1Caption#16 shown\n"
       "js [...document.querySelectorAll('object')].filter(o => 'msg' in o).length\n",
       "js=16"},
  };
}

}  // namespace bookpane_test
