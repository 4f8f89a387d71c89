#include "HttpRouteTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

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

TEST(HttpRouteTable, TheRulesDecideTogetherWhichRouteWins)
{
	struct Table
	{
		std::initializer_list<const char*> prefixes;
		std::initializer_list<Case> cases;
	};
	const Table tables[] = {
	    // Equal lengths from two rules: the prefix that sorts first.
	    {{"/a/", "/a"}, {{"/a", "/a"}, {"/A", "/a"}, {"/a/x", "/a/"}, {"/A/x", "/a/"}, {"/b", "404"}}},
	    // The slash rule of a longer prefix beats a shorter prefix.
	    {{"/ab/", "/a"}, {{"/ab", "/ab/"}, {"/AB", "/a"}, {"/abc", "/a"}, {"/ab/c", "/ab/"}}},
	    // The root beats the empty prefix only on itself.
	    {{"/", ""}, {{"/", "/"}, {"/x", ""}, {"", ""}}},
	    // "//" takes the root by its slash rule; "/" sorts first on a tie.
	    {{"//"}, {{"/", "//"}, {"//x", "//"}, {"/x", "404"}}},
	    {{"//", "/"}, {{"/", "/"}, {"//", "//"}}},
	    // A prefix need not start with a slash.
	    {{"x", "/x"}, {{"x/y", "x"}, {"X", "x"}, {"/x", "/x"}, {"y", "404"}}},
	    // Upper case sorts before lower case; a longer match still wins.
	    {{"/B", "/b", "/bc"}, {{"/b", "/B"}, {"/BC", "/bc"}, {"/bd", "/B"}}},
	};
	for (const auto& table : tables)
	{
		Routes routes(table.prefixes);
		ExpectRoutes(routes, table.cases);
	}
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

// Lookups from many threads at once, as the loop threads make them, while
// another thread adds and removes a route: the route that stays is always
// found and no target is taken by a route that was never added.
TEST(HttpRouteTable, LookupsFromManyThreadsSeeEveryChangeWhole)
{
	Routes routes{"/stays"};
	std::atomic<bool> done{false};
	std::atomic<int> wrong{0};
	std::vector<std::thread> readers;
	for (int i = 0; i < 20; ++i)
	{
		readers.emplace_back([&] {
			for (int round = 0; round < 2000; ++round)
			{
				if (!routes.Table().Find("/stays/x"))
				{
					++wrong;
				}
				// Found or not, depending on the moment; a torn table would crash here.
				routes.Table().Find("/comes/x");
				if (routes.Table().Find("/nothing"))
				{
					++wrong;
				}
			}
		});
	}
	std::thread writer([&] {
		for (int round = 0; round < 2000 && !done.load(); ++round)
		{
			routes.Add("/comes", "comes");
			routes.Table().Remove("/comes");
		}
	});
	for (auto& reader : readers)
	{
		reader.join();
	}
	done = true;
	writer.join();
	EXPECT_EQ(wrong.load(), 0);
	EXPECT_EQ(routes.Route("/stays"), "/stays");
	EXPECT_EQ(routes.Route("/comes"), "404");
}
}
