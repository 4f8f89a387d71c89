// A client that reaches the server through the reverse relay is served by
// the HTTP server as if it had connected directly, with the address the
// relay announced.

#include "FakeRelay.h"
#include "HttpServer.h"
#include "ReverseTcpServer.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
class AddressHandler final : public net::HttpHandler
{
public:
	bool HandleRequest(fwRefContainer<net::HttpRequest> request, fwRefContainer<net::HttpResponse> response) override
	{
		response->SetHeader("Content-Type", "text/plain");
		response->End("path=" + std::string(request->GetPath().view()) + " from=" + request->GetRemoteAddress().ToString());
		return true;
	}
};
}

TEST(RelayHttp, RelayedClientReachesTheHttpHandler)
{
	testrelay::FakeRelay relay;
	fwRefContainer<net::ReverseTcpServer> server(new net::ReverseTcpServer());
	fwRefContainer<net::HttpServer> http(new net::HttpServerImpl());
	http->RegisterHandler(fwRefContainer<net::HttpHandler>(new AddressHandler()));
	http->AttachToServer(fwRefContainer<net::TcpServer>(server.GetRef()));
	server->Listen(relay.Endpoint(), "token");

	auto control = relay.Accept();
	ASSERT_TRUE(control);
	ASSERT_TRUE(control->ReadFrame());
	control->SendFrame({"loginSuccess", {{"token", "w"}}});
	control->SendFrame({"newWorkerReq"});

	auto worker = relay.Accept();
	ASSERT_TRUE(worker);
	ASSERT_TRUE(worker->ReadFrame());
	auto frame = net::EncodeMessage({"startWorker", {{"address", "203.0.113.9:4000"}}});
	worker->SendRaw(std::string(frame.begin(), frame.end()) + "GET /relayed HTTP/1.1\r\nHost: q\r\n\r\n");

	std::string response = worker->ReadUntil("from=203.0.113.9:4000");
	EXPECT_TRUE(response.starts_with("HTTP/1.1 200 OK\r\n")) << response;
	EXPECT_NE(response.find("path=/relayed from=203.0.113.9:4000"), std::string::npos) << response;
}
