// The client protocol (docs/protocol.md, "Natives clients run") says how
// each argument type a description may name goes on the wire: it names
// exactly the types the description's reader takes.

#include "RpcConfiguration.h"

#include "ProtocolDoc.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
TEST(RpcKindsDoc, TheProtocolLaysOutEveryArgumentTypeTheReaderTakesAndNoOther)
{
	const std::vector<std::string> documented =
	    protocol_doc::FirstColumnNames(QUOVAN_PROTOCOL_DOC, "| description's type |");
	const std::set<std::string> laidOut(documented.begin(), documented.end());
	EXPECT_EQ(laidOut.size(), documented.size()) << "a type laid out twice";
	std::set<std::string> taken;
	for (std::string_view name : RpcConfiguration::ArgumentTypeNames())
	{
		taken.emplace(name);
	}
	EXPECT_EQ(laidOut, taken);
}
}
