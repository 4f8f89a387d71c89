#include "HttpRouteTable.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace
{
// A table whose handlers are told apart by the prefix they were registered under.
class Routes
{
public:
	explicit Routes(std::initializer_list<const char*> prefixes)
	{
		for (const char* prefix : prefixes)
		{
			Add(prefix, prefix);
		}
	}

	void Add(const std::string& prefix, const std::string& name)
	{
		m_table.Add(prefix, [this, name](const fwRefContainer<net::HttpRequest>&, fwRefContainer<net::HttpResponse>) {
			m_called = name;
		});
	}

	// The prefix whose handler takes the target, or "404".
	std::string Route(const std::string& target)
	{
		auto handler = m_table.Find(target);
		if (!handler)
		{
			return "404";
		}
		m_called.clear();
		(*handler)({}, {});
		return m_called;
	}

	ky::HttpRouteTable& Table() { return m_table; }

private:
	ky::HttpRouteTable m_table;
	std::string m_called;
};

struct Case
{
	const char* target;
	const char* handler;
};

void ExpectRoutes(Routes& routes, std::initializer_list<Case> cases)
{
	for (const auto& c : cases)
	{
		EXPECT_EQ(routes.Route(c.target), c.handler) << c.target;
	}
}

TEST(HttpRouteTable, PrefixesMatchInAnyLetterCase)
{
	Routes routes{"/client"};
	ExpectRoutes(routes, {
	                         {"/client", "/client"},
	                         {"/CLIENT", "/client"},
	                         {"/client/x?y=1", "/client"},
	                         {"/clientele", "/client"},
	                         {"/clien", "404"},
	                         {"/", "404"},
	                         {"", "404"},
	                     });
}

TEST(HttpRouteTable, SlashAloneMatchesOnlyTheRoot)
{
	Routes routes{"/"};
	ExpectRoutes(routes, {{"/", "/"}, {"/?a=1", "404"}, {"/x", "404"}, {"//", "404"}});
}

TEST(HttpRouteTable, TheLongestMatchingPrefixWins)
{
	Routes routes{"/info", "/info.json", "/", "/files", "/files/"};
	ExpectRoutes(routes, {
	                         {"/info.json", "/info.json"},
	                         {"/INFO.JSON?x", "/info.json"},
	                         {"/info", "/info"},
	                         {"/info.js", "/info"},
	                         {"/files/a", "/files/"},
	                         // An exact target beats the slash rule of the longer prefix.
	                         {"/files", "/files"},
	                         {"/", "/"},
	                     });
}

TEST(HttpRouteTable, APrefixEndingInSlashAlsoTakesItsNameWithoutTheSlashAsWritten)
{
	Routes routes{"/files/"};
	ExpectRoutes(routes, {{"/files", "/files/"}, {"/files/a", "/files/"}, {"/FILES/a", "/files/"}, {"/FILES", "404"}});
}

TEST(HttpRouteTable, EqualMatchesGoToThePrefixThatSortsFirst)
{
	Routes routes{"/files", "/Files"};
	EXPECT_EQ(routes.Route("/fIlEs/x"), "/Files");
}

TEST(HttpRouteTable, AnEmptyPrefixTakesWhatNothingElseTakes)
{
	Routes routes{"", "/client"};
	ExpectRoutes(routes, {{"/anything", ""}, {"/client/x", "/client"}, {"", ""}});
}

TEST(HttpRouteTable, FirstRegistrationOfAPrefixStaysAndRemovalIsExact)
{
	Routes routes{};
	routes.Add("/client", "first");
	routes.Add("/client", "second");
	EXPECT_EQ(routes.Route("/client"), "first");

	routes.Table().Remove("/CLIENT");
	EXPECT_EQ(routes.Route("/client"), "first");
	routes.Table().Remove("/client");
	EXPECT_EQ(routes.Route("/client"), "404");
}

TEST(HttpRouteTable, AFoundHandlerStaysCallableAfterItsRemoval)
{
	Routes routes{};
	int calls = 0;
	routes.Table().Add("/x", [&calls](const fwRefContainer<net::HttpRequest>&, fwRefContainer<net::HttpResponse>) {
		++calls;
	});
	auto handler = routes.Table().Find("/x");
	routes.Table().Remove("/x");
	ASSERT_TRUE(handler);
	(*handler)({}, {});
	EXPECT_EQ(calls, 1);
}
}
