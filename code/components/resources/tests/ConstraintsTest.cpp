// The constraint matcher: syntax, lookup and each kind of registered value.

#include "ResourceManagerConstraintsComponent.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace ky;
using namespace ky::test;

namespace
{
struct Matched
{
	ConstraintMatchResult result;
	std::string error;
};

// Returns the text together with the result so a table row can check both. The text starts empty,
// so an expected "" means that no explanation was given.
Matched Match(ResourceManagerConstraintsComponent* constraints, const std::string& text)
{
	std::string error;
	ConstraintMatchResult result = constraints->MatchConstraint(text, &error);
	return {result, error};
}
}

// With enforcement on, a constraint that isn't met gives Failed and an exact text; the rows below
// cover an int, two bools, a string and two callbacks.
TEST(ResourceConstraints, EnforcedConstraintsFailWithTheirTexts)
{
	auto manager = MakeManager();
	auto constraints = manager->GetComponent<ResourceManagerConstraintsComponent>();
	constraints->SetEnforce(true);
	// The registered number is the level on offer and the text names the minimum: 500 and 650 pass
	// against 650, 5000 fails.
	constraints->SetConstraintInt("server", 650);
	constraints->SetConstraintBool("off", false);
	constraints->SetConstraintBool("on", true);
	constraints->SetConstraintString("game", "gta5");
	constraints->SetConstraintCallback("native", [](std::string_view detail, std::string* reason) {
		if (detail == "0x1234")
		{
			return true;
		}
		if (!detail.empty())
		{
			*reason = "native " + std::string(detail) + " isn't supported";
		}
		return false;
	});
	// Fails without a reason although a detail is given, so "/quiet:x" must also fall back to "no
	// details specified".
	constraints->SetConstraintCallback("quiet", [](std::string_view, std::string*) { return false; });

	using R = ConstraintMatchResult;
	// Text without a leading slash is no constraint at all. A number too large for an int is held
	// at 2147483647, while "abc" is no minimum and passes. Names are case-sensitive and may
	// contain '/', '_' and '-', but a space or a dot is a syntax error.
	const std::vector<std::tuple<std::string, R, std::string>> cases = {
	    {"server", R::NotAConstraint, ""},
	    {"", R::NotAConstraint, ""},
	    {"/server:5000", R::Failed, "server needs to be 5000 or higher"},
	    {"/server:500", R::Satisfied, ""},
	    {"/server:650", R::Satisfied, ""},
	    {"/server", R::Satisfied, ""},
	    {"/server:abc", R::Satisfied, ""},
	    {"/server:99999999999", R::Failed, "server needs to be 2147483647 or higher"},
	    {"/Server:1", R::Failed, "constraint 'Server' is unknown"},
	    {"/server:", R::Failed, "constraint syntax error"},
	    {"/ser ver", R::Failed, "constraint syntax error"},
	    {"/server:1:2", R::Failed, "constraint syntax error"},
	    {"/server.x", R::Failed, "constraint syntax error"},
	    {"/", R::Failed, "constraint syntax error"},
	    {"/off:true", R::Failed, "off needs to be enabled"},
	    {"/off:yes", R::Failed, "yes isn't a boolean"},
	    {"/off", R::Failed, "off isn't enabled"},
	    {"/off:false", R::Satisfied, ""},
	    {"/on:false", R::Failed, "on needs to be disabled"},
	    {"/on:True", R::Failed, "True isn't a boolean"},
	    {"/on", R::Satisfied, ""},
	    {"/game:gta5", R::Satisfied, ""},
	    {"/game:rdr3", R::Failed, "game needs to be rdr3"},
	    {"/game", R::Satisfied, ""},
	    {"/native:0x1234", R::Satisfied, ""},
	    {"/native:0x99", R::Failed, "native(0x99): ^1native 0x99 isn't supported^7"},
	    {"/native", R::Failed, "native: ^1no details specified^7"},
	    {"/quiet:x", R::Failed, "quiet(x): ^1no details specified^7"},
	    {"/a/b_c-d", R::Failed, "constraint 'a/b_c-d' is unknown"},
	    {"/" + std::string(100000, 'x'), R::Failed, "constraint '" + std::string(100000, 'x') + "' is unknown"},
	};
	for (const auto& [text, result, error] : cases)
	{
		// Cut to 40 characters because the last row is 100001 characters long.
		SCOPED_TRACE(text.substr(0, 40));
		Matched matched = Match(constraints.GetRef(), text);
		EXPECT_EQ(matched.result, result);
		EXPECT_EQ(matched.error, error);
	}
}

// Nothing here switches enforcement on, so the unknown name passes while its text is still
// written.
TEST(ResourceConstraints, UnenforcedFailuresAreSatisfiedButStillExplained)
{
	auto manager = MakeManager();
	auto constraints = manager->GetComponent<ResourceManagerConstraintsComponent>();
	Matched matched = Match(constraints.GetRef(), "/nothing:here");
	EXPECT_EQ(matched.result, ConstraintMatchResult::Satisfied);
	EXPECT_EQ(matched.error, "constraint 'nothing' is unknown");
	// Leaves out the error argument, so the matcher also has to work with nowhere to put its text.
	EXPECT_EQ(constraints->MatchConstraint("/syntax error"), ConstraintMatchResult::Satisfied);
}

TEST(ResourceConstraints, RegisteringANameAgainReplacesItsKind)
{
	auto manager = MakeManager();
	auto constraints = manager->GetComponent<ResourceManagerConstraintsComponent>();
	constraints->SetEnforce(true);
	// As a number this would satisfy "/thing:5", since 5 is below 1000, so the text expected at
	// the end can come only from the callback that replaced it.
	constraints->SetConstraintInt("thing", 1000);
	constraints->SetConstraintCallback("thing", [](std::string_view, std::string* reason) {
		*reason = "now a check";
		return false;
	});
	EXPECT_EQ(Match(constraints.GetRef(), "/thing:5").error, "thing(5): ^1now a check^7");
}
