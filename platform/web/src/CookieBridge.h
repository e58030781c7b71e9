#pragma once
// The profile's cookies and the program's cookie file kept as one store.
#include <string>
#include <vector>

class QWebEngineProfile;
class QNetworkCookie;

namespace web {

// Loads the cookie file into the profile and keeps the two in step from now on.
void StartCookieBridge(QWebEngineProfile& profile);

// A cookie as a line of the cookie file, and back ("" / false for what the other
// side cannot hold).
std::string CookieLine(const QNetworkCookie& cookie);
bool CookieFromLine(const std::string& line, QNetworkCookie& cookie, std::string& origin);

}  // namespace web
