#pragma once

// Text conversions of every value type that commands take and console
// variables hold. Header code: each library that declares commands or
// variables compiles its own copy, so the rules are the same everywhere.
// Other subsystems add their own types by specialising ConsoleArgumentType
// with the same two static functions.
//
// The conversions are forgiving (12abc reads as 12, yes as false); a type
// whose Parse can drop part of a text also says, with ReadsExactly, whether
// a text reads as written, so that a setting can warn when it took less
// than it was given.

#include <fmt/printf.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <strings.h>
#include <type_traits>
#include <typeinfo>

#include <cxxabi.h>

template<typename T, typename Enable = void>
struct ConsoleArgumentType;

template<>
struct ConsoleArgumentType<std::string>
{
	static std::string Unparse(const std::string& input) { return input; }

	static bool Parse(const std::string& input, std::string* out)
	{
		*out = input;
		return true;
	}
};

namespace console::internal
{
// strtoull's rules: leading blanks, an optional sign, decimal digits; the
// first other character ends the number. Fails when no digit was read or the
// value does not fit in 64 bits.
inline bool ParseUnsigned64(const std::string& input, uint64_t* out)
{
	const char* start = input.c_str();
	char* end = nullptr;
	errno = 0;
	unsigned long long value = std::strtoull(start, &end, 10);
	if (end == start || errno == ERANGE)
	{
		return false;
	}
	*out = value;
	return true;
}

// The text without the blanks around it.
inline std::string_view Trimmed(std::string_view text)
{
	constexpr std::string_view kBlanks = " \t\r\n";
	size_t first = text.find_first_not_of(kBlanks);
	if (first == std::string_view::npos)
	{
		return {};
	}
	return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// An optional sign and decimal digits, nothing else.
inline bool IsDecimalInteger(std::string_view text)
{
	if (!text.empty() && (text.front() == '+' || text.front() == '-'))
	{
		text.remove_prefix(1);
	}
	return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether the decimal integer text names a value of T as written (no
// truncation into T's width).
template<typename T>
bool FitsInteger(std::string_view text)
{
	std::string digits(text);
	errno = 0;
	if (text.front() == '-')
	{
		long long value = std::strtoll(digits.c_str(), nullptr, 10);
		return errno != ERANGE && std::is_signed_v<T> && value >= static_cast<long long>(std::numeric_limits<T>::min());
	}
	unsigned long long value = std::strtoull(digits.c_str(), nullptr, 10);
	return errno != ERANGE && value <= static_cast<unsigned long long>(std::numeric_limits<T>::max());
}
}

template<typename T>
struct ConsoleArgumentType<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
{
	static std::string Unparse(const T& input) { return std::to_string(input); }

	// No range check: the 64-bit value is truncated to T (ranges belong to
	// console variables).
	static bool Parse(const std::string& input, T* out)
	{
		uint64_t value;
		if (!console::internal::ParseUnsigned64(input, &value))
		{
			return false;
		}
		*out = static_cast<T>(value);
		return true;
	}

	static bool ReadsExactly(const std::string& input)
	{
		std::string_view text = console::internal::Trimmed(input);
		return console::internal::IsDecimalInteger(text) && console::internal::FitsInteger<T>(text);
	}
};

template<>
struct ConsoleArgumentType<float>
{
	static std::string Unparse(const float& input) { return fmt::sprintf("%f", input); }

	static bool Parse(const std::string& input, float* out)
	{
		const char* start = input.c_str();
		char* end = nullptr;
		errno = 0;
		double value = std::strtod(start, &end);
		if (end == start || errno == ERANGE)
		{
			return false;
		}
		*out = static_cast<float>(value);
		return true;
	}

	static bool ReadsExactly(const std::string& input)
	{
		std::string text(console::internal::Trimmed(input));
		char* end = nullptr;
		errno = 0;
		std::strtod(text.c_str(), &end);
		return !text.empty() && errno != ERANGE && *end == '\0';
	}
};

template<>
struct ConsoleArgumentType<bool>
{
	static std::string Unparse(const bool& input) { return input ? "true" : "false"; }

	// Never fails: true/false in any case, else a number (non-zero is true),
	// else false.
	static bool Parse(const std::string& input, bool* out)
	{
		if (strcasecmp(input.c_str(), "true") == 0)
		{
			*out = true;
			return true;
		}
		if (strcasecmp(input.c_str(), "false") == 0)
		{
			*out = false;
			return true;
		}
		uint64_t value = 0;
		*out = console::internal::ParseUnsigned64(input, &value) && value != 0;
		return true;
	}

	// true, false or a whole number: on and yes read as false.
	static bool ReadsExactly(const std::string& input)
	{
		std::string text(console::internal::Trimmed(input));
		return strcasecmp(text.c_str(), "true") == 0 || strcasecmp(text.c_str(), "false") == 0 ||
		       console::internal::IsDecimalInteger(text);
	}
};

// Whether the text reads as written; types that never drop anything have no
// ReadsExactly and always do.
template<typename T>
bool ReadsTextExactly(const std::string& text)
{
	if constexpr (requires { ConsoleArgumentType<T>::ReadsExactly(text); })
	{
		return ConsoleArgumentType<T>::ReadsExactly(text);
	}
	else
	{
		return true;
	}
}

// The printable name of a value type, as the platform's run-time type
// information spells it ("int", "unsigned short", "float", "bool",
// "ky::GameName").
template<typename T>
std::string ConsoleTypeName()
{
	int status = 0;
	std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status),
	                                            std::free);
	return (status == 0 && name) ? std::string(name.get()) : std::string(typeid(T).name());
}

template<>
inline std::string ConsoleTypeName<std::string>()
{
	return "string";
}
