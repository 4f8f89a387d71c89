/*
 * Checks how a scan's message turns its identifier, resource name and arguments into the line
 * shown to the operator.
 */
#include "resources/ServerResourceList.h"

#include <gtest/gtest.h>

namespace
{
using ky::resources::ScanMessage;

TEST(ScanMessage, EachIdentifierHasItsText)
{
	struct Case
	{
		ScanMessage message;
		std::string text;
	};
	// The arguments are positional: for a duplicate, the folder in use comes first and the ignored
	// one second. An unknown identifier yields only itself in brackets, without resource or
	// arguments.
	const Case cases[] = {
		{{1, "old", "outdated_manifest", {}}, "old has an outdated manifest (__resource.lua instead of kymanifest.lua)"},
		{{1, "dup", "duplicate_resource", {"/r/dup", "/r/[c]/dup"}},
		 "dup exists in more than one place (/r/dup is used, the duplicate is /r/[c]/dup)"},
		{{2, "bad", "load_failed", {"syntax"}}, "bad failed to load: syntax"},
		{{1, "empty", "no_manifest", {}}, "empty does not have a resource manifest (kymanifest.lua)"},
		{{1, "[cat]", "category_manifest", {"[cat]"}},
		 "[cat] is a category, but has a resource manifest (if this is meant to be a resource, don't use [] around "
		 "the name)"},
		{{0, "x", "something_else", {"a"}}, "[something_else]"},
		// Missing arguments read as empty rather than past the list.
		{{2, "bad", "load_failed", {}}, "bad failed to load: "},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(c.message.Format(), c.text) << c.message.identifier;
	}
}

TEST(ScanMessage, TextWithFormatCharactersIsPrintedAsItIs)
{
	// Both the name and the argument hold printf conversions; they must pass through as data and
	// not be read as a format.
	ScanMessage message{2, "%s%n", "load_failed", {"%d %s"}};
	EXPECT_EQ(message.Format(), "%s%n failed to load: %d %s");
}
}
