/*
 * Converts between calendar dates, clock times, text, Unix seconds and a single floating-point
 * number: whole days since 1899-12-30 plus the time as a fraction of a day. The encoders build the
 * two parts, which callers add; the decoders split them again, and the text and Unix conversions
 * rest on both. Values are in the machine's local time zone, so the Unix conversions depend on its
 * setting. Now asks the installed clock rather than the system directly.
 */
#include "rtl/DateTime.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <sys/time.h>

#include "rtl/Installed.h"

namespace rtl {
namespace {

// Days from 0001-01-01 (proleptic Gregorian) to 1899-12-30.
constexpr int64_t kDelta = 693594;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : d[m - 1];
}

}  // namespace

IClock& IClock::Default() {
  class TSystemClock : public IClock {
   public:
    TDateTime Now() override {
      timeval tv;
      gettimeofday(&tv, nullptr);
      time_t t = tv.tv_sec;
      tm local;
      localtime_r(&t, &local);
      return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
             EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
    }
  };
  static TSystemClock clock;
  return clock;
}

TDateTime Now() { return TInstalled<IClock>::Get().Now(); }

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  int64_t days = 0;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  int64_t y = year - 1;
  // Whole years before this one with their leap days, then the days of this year. For 1899-12-30,
  // y is 1898: 692770 + 474 - 18 + 4, plus 334 + 30, makes 693594, which is kDelta, so the result
  // is 0.
  days += y * 365 + y / 4 - y / 100 + y / 400 + day;
  out = static_cast<double>(days - kDelta);
  return true;
}

// An invalid date gives 0, the same value as 1899-12-30; TryEncodeDate tells the two apart.
TDateTime EncodeDate(int year, int month, int day) {
  TDateTime d = 0;
  TryEncodeDate(year, month, day, d);
  return d;
}

// Nothing is range-checked: hour 24 gives 1.0, a full day.
TDateTime EncodeTime(int hour, int minute, int second, int ms) {
  return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + ms) / kMsPerDay;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
  int64_t days = static_cast<int64_t>(std::floor(dt)) + kDelta;  // days since 0001-01-01, 1-based
  // Walk 400/100/4/1-year cycles as the platform does.
  int64_t t = days - 1;
  int64_t y = 1;
  y += (t / 146097) * 400;
  t %= 146097;
  int64_t c = t / 36524;
  // The last day of a 400-year cycle, such as 2000-12-31, has t = 146096, and 146096 / 36524 is 4.
  // It still belongs to the fourth century, index 3.
  if (c == 4) c = 3;
  y += c * 100;
  t -= c * 36524;
  y += (t / 1461) * 4;
  t %= 1461;
  int64_t a = t / 365;
  // The same for the last day of a leap year: t = 1460 divides to 4, yet lies in the fourth year.
  if (a == 4) a = 3;
  y += a;
  t -= a * 365;
  int m = 1;
  while (t >= DaysInMonth(static_cast<int>(y), m)) {
    t -= DaysInMonth(static_cast<int>(y), m);
    ++m;
  }
  year = static_cast<int>(y);
  month = m;
  day = static_cast<int>(t) + 1;
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& ms) {
  double frac = std::fabs(dt - std::trunc(dt));
  auto total = static_cast<int64_t>(std::llround(frac * kMsPerDay));
  // A time within half a millisecond of midnight rounds up to a full day. The date is decoded
  // separately and would not move on, so the time stays at 23:59:59.999.
  if (total >= 86400000) total = 86399999;
  hour = static_cast<int>(total / 3600000);
  minute = static_cast<int>(total / 60000 % 60);
  second = static_cast<int>(total / 1000 % 60);
  ms = static_cast<int>(total % 1000);
}

// 1 is Sunday and 7 Saturday: day 0 gives 7, day 1 gives 1. The extra + 7 keeps days before
// 1899-12-30 from a negative remainder.
int DayOfWeek(TDateTime dt) {
  int64_t d = static_cast<int64_t>(std::floor(dt));
  // 1899-12-30 was a Saturday.
  int64_t w = ((d % 7) + 7 + 6) % 7;  // 0 = Sunday
  return static_cast<int>(w) + 1;
}

// Whole days are dropped: 1.5 gives 43200.
int SecondsOfTimePart(TDateTime span) {
  int h, m, s, ms;
  DecodeTime(span, h, m, s, ms);
  return h * 3600 + m * 60 + s;
}

std::string DateToStr(TDateTime dt) {
  int y, m, d;
  DecodeDate(dt, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d/%d/%d", y, m, d);
  return buf;
}

std::string TimeToStr(TDateTime dt) {
  int h, n, s, ms;
  DecodeTime(dt, h, n, s, ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d", h, n, s);
  return buf;
}

std::string DateTimeToStr(TDateTime dt) {
  int h, n, s, ms;
  DecodeTime(dt, h, n, s, ms);
  // Exact midnight is written as the date alone, a form TryStrToDateTime reads back.
  if (h == 0 && n == 0 && s == 0 && ms == 0) return DateToStr(dt);
  return DateToStr(dt) + " " + TimeToStr(dt);
}

// Takes year/month/day or year-month-day, then optionally hours:minutes with optional seconds. On
// failure out is left untouched.
bool TryStrToDateTime(const std::string& text, TDateTime& out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char sep1 = 0, sep2 = 0;
  int consumed = 0;
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  // %n does not count towards sscanf's result, so 5 means all three numbers and both separators
  // were read.
  if (std::sscanf(p, "%d%c%d%c%d%n", &y, &sep1, &mo, &sep2, &d, &consumed) != 5) return false;
  if (!((sep1 == '/' && sep2 == '/') || (sep1 == '-' && sep2 == '-'))) return false;
  p += consumed;
  TDateTime date;
  if (!TryEncodeDate(y, mo, d, date)) return false;
  while (*p == ' ') ++p;
  if (*p) {
    int n = 0;
    int got = std::sscanf(p, "%d:%d%n", &h, &mi, &n);
    if (got != 2) return false;
    p += n;
    if (*p == ':') {
      ++p;
      if (std::sscanf(p, "%d%n", &s, &n) != 1) return false;
      p += n;
    }
    while (*p == ' ') ++p;
    if (*p) return false;
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return false;
  }
  out = date + EncodeTime(h, mi, s, 0);
  return true;
}

TDateTime UnixToDateTime(int64_t unixSeconds) {
  time_t t = static_cast<time_t>(unixSeconds);
  tm local;
  localtime_r(&t, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0);
}

int64_t DateTimeToUnix(TDateTime dt) {
  int y, m, d, h, n, s, ms;
  DecodeDate(dt, y, m, d);
  DecodeTime(dt, h, n, s, ms);
  tm local{};
  local.tm_year = y - 1900;
  local.tm_mon = m - 1;
  local.tm_mday = d;
  local.tm_hour = h;
  local.tm_min = n;
  local.tm_sec = s;
  // -1 lets mktime work out whether daylight saving applies on that date; 0 would shift summer
  // times by the saving.
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local));
}

}  // namespace rtl
