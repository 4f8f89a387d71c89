/*
 * Reads the processor's features and brand into a plain struct, then turns such a struct into
 * either nothing or a finished message. The judgement rests only on the struct it is given.
 */
#include "ProcessorCheck.h"

#include "ProductSettings.h"

#include <cpuinfo_x86.h>
#include <cpuid.h>

#include <fmt/printf.h>

namespace
{
// Some hypervisors hide SSSE3 from the library's view; the raw leaf 1 bit
// (ECX bit 9) decides then.
bool Leaf1ReportsSsse3()
{
	unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
	// A zero result means the processor does not offer this leaf, which counts as no SSSE3.
	if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
	{
		return false;
	}
	return (ecx & (1u << 9)) != 0;
}
}

ProcessorInfo ReadProcessorInfo()
{
	const cpu_features::X86Info x86 = cpu_features::GetX86Info();
	ProcessorInfo info;
	info.popcnt = x86.features.popcnt;
	// The raw bit can only add support, never take it away, and is read only when the library
	// reports none.
	info.ssse3 = x86.features.ssse3 || Leaf1ReportsSsse3();
	info.brand = x86.brand_string;
	return info;
}

std::optional<std::string> FindProcessorShortfall(const ProcessorInfo& info)
{
	// Both are needed: POPCNT without SSSE3 still counts as a shortfall.
	if (info.popcnt && info.ssse3)
	{
		return std::nullopt;
	}

	constexpr const char* kRequirement =
		"The Kezora Platform Server requires support for x86-64-v2 instructions (such as POPCNT).\n";
	// The brand must match exactly; any other text gets the general message, which quotes it.
	if (info.brand == "Common KVM processor")
	{
		return fmt::sprintf("%sYou seem to be running on QEMU/KVM using the 'kvm64' CPU type, which does not properly "
		                    "indicate support for these instructions.\nPlease use a different CPU type (such as 'host'). "
		                    "For more information, see %s.",
		                    kRequirement, kProcessorHelpAddress);
	}
	return fmt::sprintf("%sYour current CPU (\"%s\") does not appear to support this. Supported CPUs include most CPUs "
	                    "from around 2010 or newer.\n\nThe server will exit now.",
	                    kRequirement, info.brand);
}
