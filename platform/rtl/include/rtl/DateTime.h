#pragma once
// Dates and times as the system stores them: days since 1899-12-30 as a double,
// local time. Date-time texts use one fixed format, the program's own:
// short date "yyyy/m/d", long time "h:nn:ss" (24 hours, no leading zero on the
// hour), joined by a blank, e.g. "2026/1/5 9:05:03".
#include <cstdint>
#include <functional>
#include <string>

namespace rtl {

using TDateTime = double;

constexpr double kMsPerDay = 86400000.0;
constexpr double kSecondsPerDay = 86400.0;

// Where Now() reads the date and time; tests install their own
// (TInstalled<IClock>), the default is the system's local time.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual TDateTime Now() = 0;
  static IClock& Default();
};

// The current local date and time, from the installed clock.
TDateTime Now();

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int ms);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& ms);
int DayOfWeek(TDateTime dt);  // 1 = Sunday .. 7 = Saturday

// Seconds of a span counted as hours * 3600 + minutes * 60 + seconds of its time
// of day (whole days dropped).
int SecondsOfTimePart(TDateTime span);

std::string DateToStr(TDateTime dt);
std::string TimeToStr(TDateTime dt);
// Date and time; the time is left out when it is exactly midnight.
std::string DateTimeToStr(TDateTime dt);
// Reads "yyyy/m/d" or "yyyy-m-d", optionally followed by "h:nn" or "h:nn:ss".
bool TryStrToDateTime(const std::string& text, TDateTime& out);

// Conversions with the system clock.
TDateTime UnixToDateTime(int64_t unixSeconds);  // to local time
int64_t DateTimeToUnix(TDateTime dt);

}  // namespace rtl
