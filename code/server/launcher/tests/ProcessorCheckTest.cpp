/*
 * Checks when FindProcessorShortfall refuses a processor and what it then tells the user. Made-up
 * feature flags and brand strings drive the cases, so they give the same result on any machine,
 * except for the last test, which reads the real processor.
 */
#include "ProcessorCheck.h"

#include <gtest/gtest.h>

namespace
{
TEST(ProcessorCheck, PassesWithPopcntAndSsse3)
{
	EXPECT_FALSE(FindProcessorShortfall({true, true, "Some CPU"}).has_value());
}

TEST(ProcessorCheck, RefusesMissingPopcntNamingTheBrand)
{
	auto message = FindProcessorShortfall({false, true, "Ancient CPU 3000"});
	ASSERT_TRUE(message.has_value());
	EXPECT_EQ(*message,
	          "The Kezora Platform Server requires support for x86-64-v2 instructions (such as POPCNT).\n"
	          "Your current CPU (\"Ancient CPU 3000\") does not appear to support this. Supported CPUs include most "
	          "CPUs from around 2010 or newer.\n\nThe server will exit now.");
}

TEST(ProcessorCheck, RefusesMissingSsse3)
{
	EXPECT_TRUE(FindProcessorShortfall({true, false, "Some CPU"}).has_value());
}

TEST(ProcessorCheck, ExplainsKvm64CpuType)
{
	// This brand string selects the advice about the virtual CPU type in place of the general text
	// that quotes the brand.
	auto message = FindProcessorShortfall({false, false, "Common KVM processor"});
	ASSERT_TRUE(message.has_value());
	EXPECT_TRUE(message->starts_with(
		"The Kezora Platform Server requires support for x86-64-v2 instructions (such as POPCNT).\n"
		"You seem to be running on QEMU/KVM using the 'kvm64' CPU type, which does not properly indicate support for "
		"these instructions.\nPlease use a different CPU type (such as 'host'). "))
		<< *message;
}

TEST(ProcessorCheck, ThisMachinePasses)
{
	// Fails on a build machine or virtual CPU that does not report both features.
	EXPECT_FALSE(FindProcessorShortfall(ReadProcessorInfo()).has_value());
}
}
