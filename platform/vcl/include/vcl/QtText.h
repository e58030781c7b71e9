#pragma once
// Where GBK text meets the toolkit: every string handed to a widget or a painter
// goes through here, and every string read back from one.
#include <QString>
#include <string>
#include <string_view>

namespace vcl {

QString ToQString(std::string_view gbk);
std::string FromQString(const QString& text);

}  // namespace vcl
