// Manifest version ranges by name and by GUID, and the GUID reader.

#include "ParseGuid.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ky;
using namespace ky::test;

TEST(ManifestVersion, NamedRangesCompareByTablePosition)
{
	struct Case
	{
		std::string version;
		std::string lower;
		std::string upper;
		std::optional<bool> expected;
	};
	const std::vector<Case> cases = {
	    {"bodacious", "adamant", "cerulean", true},
	    {"bodacious", "cerulean", "", false},
	    {"bodacious", "", "bodacious", false},
	    {"bodacious", "bodacious", "", true},
	    {"bodacious", "", "", true},
	    {"", "", "", true},
	    {"", "adamant", "", false},
	    {"bodacious", "", "someday", true},
	    {"bodacious", "someday", "", false},
	    {"zany", "", "", std::nullopt},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.version + " in [" + c.lower + ", " + c.upper + ")");
		auto manager = MakeManager();
		std::vector<std::pair<std::string, std::string>> manifest;
		if (!c.version.empty())
		{
			manifest.emplace_back("ky_version", c.version);
		}
		auto resource = AddLoadedResource(manager.GetRef(), "versioned", manifest);
		EXPECT_EQ(resource->GetComponent<ResourceMetaDataComponent>()->IsManifestVersionBetween(c.lower, c.upper),
		          c.expected);
	}
}

TEST(ManifestVersion, GuidRangesUseTheGuidTable)
{
	const guid_t none{};
	const guid_t first = ParseGuid("77731fab-63ca-442c-a67b-abc70f28dfa5");
	const guid_t third = ParseGuid("44febabe-d386-4d18-afbe-5e627f4af937");
	const guid_t last = ParseGuid("05CFA83C-A124-4CFA-A768-C24A5811D8F9");

	struct Case
	{
		const char* declared;
		guid_t lower;
		guid_t upper;
		std::optional<bool> expected;
	};
	const std::vector<Case> cases = {
	    {"f15e72ec-3972-4fe4-9c7d-afc5394ae207", first, third, true},
	    {"f15e72ec-3972-4fe4-9c7d-afc5394ae207", third, none, false},
	    {"05cfa83c-a124-4cfa-a768-c24a5811d8f9", last, none, true},
	    {nullptr, none, none, true},
	    {"not a guid", first, none, false},
	    {"12345678-1234-1234-1234-123456789abc", none, none, std::nullopt},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.declared ? c.declared : "(none)");
		auto manager = MakeManager();
		std::vector<std::pair<std::string, std::string>> manifest;
		if (c.declared)
		{
			manifest.emplace_back("resource_manifest_version", c.declared);
		}
		auto resource = AddLoadedResource(manager.GetRef(), "versioned", manifest);
		EXPECT_EQ(resource->GetComponent<ResourceMetaDataComponent>()->IsManifestVersionBetween(c.lower, c.upper),
		          c.expected);
	}
}

TEST(ParseGuidText, ReadsTheCanonicalFormAndNothingElse)
{
	guid_t parsed = ParseGuid("77731FAB-63ca-442c-a67b-abc70f28dfa5 trailing");
	EXPECT_EQ(parsed.data1, 0x77731fabu);
	EXPECT_EQ(parsed.data2, 0x63ca);
	EXPECT_EQ(parsed.data3, 0x442c);
	const uint8_t tail[8] = {0xa6, 0x7b, 0xab, 0xc7, 0x0f, 0x28, 0xdf, 0xa5};
	EXPECT_EQ(std::memcmp(parsed.data4, tail, 8), 0);

	for (const char* bad : {"", "{77731fab-63ca-442c-a67b-abc70f28dfa5}", "77731fab-63ca-442c-a67b-abc70f28dfa",
	                        "77731fab_63ca-442c-a67b-abc70f28dfa5", "77731fab-63ca-442c-a67b-abc70f28dfg5"})
	{
		SCOPED_TRACE(bad);
		EXPECT_TRUE(ParseGuid(bad) == guid_t{});
	}
}
