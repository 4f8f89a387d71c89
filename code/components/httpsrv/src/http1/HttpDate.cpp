/*
 * Formats the current UTC time as an HTTP date, at most once per second on each thread.
 */
#include "http1/HttpDate.h"

#include <cstdio>
#include <ctime>

namespace net::http1
{
// The view points into the calling thread's buffer, which a call in a later second overwrites, so
// copy it before then.
std::string_view CurrentHttpDate()
{
	// English names whatever the locale says.
	static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
	static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
	                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
	// No present-day time equals -1, so a thread's first call formats the text.
	thread_local time_t cachedSecond = -1;
	thread_local char text[32];
	thread_local size_t length = 0;

	time_t now = std::time(nullptr);
	if (now != cachedSecond)
	{
		std::tm utc{};
		gmtime_r(&now, &utc);
		// Four-digit years give 29 characters, which fit with the terminator in 32.
		length = static_cast<size_t>(std::snprintf(text, sizeof(text), "%s, %02d %s %04d %02d:%02d:%02d GMT",
		                                           kDays[utc.tm_wday], utc.tm_mday, kMonths[utc.tm_mon],
		                                           utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec));
		cachedSecond = now;
	}
	return {text, length};
}
}
