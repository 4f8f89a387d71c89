// The host a resource's runtimes receive: natives, files, references and the
// manifest view, asked directly as a runtime would.

#include "ScriptingTestSupport.h"

#include "NativeHash.h"
#include "ResourceScriptingComponent.h"
#include "ScriptEngine.h"
#include "console/Console.h"

#include <gtest/gtest.h>

#include <mutex>

namespace ky::test
{
namespace
{
std::mutex g_printedMutex;
// The string is created on first use, so it exists whenever the first line is printed. Tests that
// look for an exact message empty it first if an earlier step could have printed a similar one.
std::string& Printed()
{
	static std::string printed;
	return printed;
}

class ScriptHostTest : public testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		CoreAddPrintListener([](std::string_view channel, const char* text) {
			std::lock_guard lock(g_printedMutex);
			Printed() += std::string(channel) + ": " + text;
		});
	}

	void SetUp() override
	{
		// Each file has its own text, so what is read back tells which file was opened. The name
		// with the at sign exists in chat to separate a plain file name from a reference to
		// another resource.
		m_folder.Write("chat/main.fake", "report ready\n");
		m_folder.Write("chat/notes.txt", "own notes");
		m_folder.Write("chat/@data.json", "own at-file");
		m_folder.Write("chat/redirected.txt", "redirected");
		m_folder.Write("other/data.json", "other data");
		m_manager = MakeManager();
		m_other = AddResource(m_manager.GetRef(), "other", m_folder.Path() + "/other", {});
		// The two client scripts are never written to disk and serve only as manifest values to
		// count and index. Both version entries are made up, for the test of unknown versions.
		m_chat = AddResource(m_manager.GetRef(), "chat", m_folder.Path() + "/chat",
		                     {{"server_script", "main.fake"},
		                      {"client_script", "a.lua"},
		                      {"client_script", "b.lua"},
		                      {"ky_version", "not-a-known-version"},
		                      {"resource_manifest_version", "12345678-0000-0000-0000-000000000000"}});
		ASSERT_TRUE(m_chat->Start());
		m_host = GetScriptHost(m_chat.GetRef());
		ASSERT_TRUE(m_host);
	}

	std::string ReadHostFile(const char* name, result_t expected = KY_S_OK)
	{
		OMPtr<kyIStream> stream;
		// OpenHostFile takes a mutable pointer, so it gets a copy of the name. When nothing was
		// opened the stream stays null and the result is an empty string.
		std::string copy = name;
		EXPECT_EQ(m_host->OpenHostFile(copy.data(), stream.GetAddressOf()), expected) << name;
		return stream ? ReadAll(stream.GetRef()) : std::string();
	}

	// Sizes the string by the reported length, then cuts it to the count actually read, so a short
	// read shows up as shorter text and not as trailing zero bytes.
	static std::string ReadAll(kyIStream* stream)
	{
		uint64_t length = 0;
		EXPECT_EQ(stream->GetLength(&length), KY_S_OK);
		std::string text(length, '\0');
		uint32_t read = 0;
		EXPECT_EQ(stream->Read(text.data(), static_cast<uint32_t>(length), &read), KY_S_OK);
		text.resize(read);
		return text;
	}

	NativeCallContext Call(const std::string& native, result_t expected)
	{
		NativeCallContext call{};
		call.nativeIdentifier = HashNativeName(native);
		// An arbitrary mark. A 7 after the call means that the host left the count alone, any
		// other number that it wrote one. All slots are zero, so a native that reads an argument
		// finds null.
		call.numResults = 7;
		EXPECT_EQ(m_host->InvokeNative(call), expected) << native;
		return call;
	}

	ScratchFolder m_folder{"scripting-test"};
	fwRefContainer<ResourceManager> m_manager;
	fwRefContainer<Resource> m_other;
	fwRefContainer<Resource> m_chat;
	OMPtr<IScriptHost> m_host;
};

TEST_F(ScriptHostTest, UnknownNativeWarnsAndLeavesTheContextAlone)
{
	auto call = Call("HOST_TEST_NOT_REGISTERED", KY_S_OK);
	EXPECT_EQ(call.numResults, 7);
	EXPECT_NE(Printed().find(fmt::sprintf("scripting: WARNING: NON-EXISTENT NATIVE %016llx\n",
	                                      static_cast<unsigned long long>(HashNativeName("HOST_TEST_NOT_REGISTERED")))),
	          std::string::npos)
		<< Printed();
}

// A native that scripts call by name (the typed catalogue's) is named, in
// every form of its hash; other hashes are shown as they came.
TEST_F(ScriptHostTest, AMissingNativeOfTheCatalogueIsNamedByTheNameScriptsCallIt)
{
	const uint32_t hash = HashNativeName("GET_ENTITY_COORDS");
	// The same 32-bit hash widened without and with its sign. A hash of 0x80000001 would give
	// 0x0000000080000001 and 0xffffffff80000001; with the top bit clear both forms are equal.
	const uint64_t forms[] = {hash, uint64_t(int64_t(int32_t(hash)))};
	for (uint64_t form : forms)
	{
		// Emptied in each round, so the message of the first form cannot satisfy the check for the
		// second.
		Printed().clear();
		NativeCallContext call{};
		call.nativeIdentifier = form;
		EXPECT_EQ(m_host->InvokeNative(call), KY_S_OK);
		EXPECT_NE(Printed().find(fmt::sprintf("WARNING: NON-EXISTENT NATIVE GetEntityCoords (%016llx): this server "
		                                      "does not have it\n",
		                                      static_cast<unsigned long long>(form))),
		          std::string::npos)
			<< Printed();
	}
	// A catalogue native registered under an identifier of its own.
	Printed().clear();
	NativeCallContext renamed{};
	renamed.nativeIdentifier = 0x6228f159;
	m_host->InvokeNative(renamed);
	EXPECT_NE(Printed().find("NON-EXISTENT NATIVE AddBlipForArea ("), std::string::npos) << Printed();
	// High bits that are no sign of a 32-bit hash name nothing.
	Printed().clear();
	NativeCallContext wide{};
	// The upper half is 1, which neither widening of a 32-bit hash can produce. The number must
	// therefore be printed bare although its lower half is a known hash.
	wide.nativeIdentifier = (uint64_t(1) << 32) | hash;
	m_host->InvokeNative(wide);
	EXPECT_NE(Printed().find(fmt::sprintf("WARNING: NON-EXISTENT NATIVE %016llx\n",
	                                      static_cast<unsigned long long>(wide.nativeIdentifier))),
	          std::string::npos)
		<< Printed();
}

TEST_F(ScriptHostTest, NativeWithoutResultStillCountsOne)
{
	ScriptEngine::RegisterNativeHandler("HOST_TEST_SILENT", [](ScriptContext&) {});
	// The handler sets no result, yet the count moves from 7 to 1.
	EXPECT_EQ(Call("HOST_TEST_SILENT", KY_S_OK).numResults, 1);
}

TEST_F(ScriptHostTest, FailingNativeKeepsItsTextAsTheLastErrorUntilTheNextFailure)
{
	ScriptEngine::RegisterNativeHandler("HOST_TEST_NEEDS_TEXT", [](ScriptContext& context) {
		// Call passes no arguments, so slot 0 is null and this check fails. The host turns the
		// failure into a result code and leaves the count at 7.
		context.CheckArgument<const char*>(0);
	});
	ScriptEngine::RegisterNativeHandler("HOST_TEST_SILENT", [](ScriptContext&) {});

	auto call = Call("HOST_TEST_NEEDS_TEXT", KY_E_INVALIDARG);
	EXPECT_EQ(call.numResults, 7);
	// A successful call in between must not wipe the stored error, since a runtime may ask for the
	// text later.
	Call("HOST_TEST_SILENT", KY_S_OK);

	char* error = nullptr;
	EXPECT_EQ(m_host->GetLastErrorText(&error), KY_S_OK);
	EXPECT_STREQ(error, "Argument at index 0 was null.");
	EXPECT_NE(Printed().find("scripting: InvokeNative: execution failed: Argument at index 0 was null.\n"),
	          std::string::npos);
}

TEST_F(ScriptHostTest, CanonicalReferenceNamesResourceInstanceAndIndex)
{
	char* text = nullptr;
	// The index is passed before the instance, but the text has them the other way round:
	// resource, instance, index.
	ASSERT_EQ(m_host->CanonicalizeRef(5, 12345, &text), KY_S_OK);
	EXPECT_STREQ(text, "chat:12345:5");
	// The caller owns this text and has to release it with free.
	std::free(text);
}

TEST_F(ScriptHostTest, HostFilesComeFromTheOwnOrANamedResource)
{
	EXPECT_EQ(ReadHostFile("notes.txt"), "own notes");
	EXPECT_EQ(ReadHostFile("@other/data.json"), "other data");
	// Without a slash the at sign is part of an ordinary name.
	EXPECT_EQ(ReadHostFile("@data.json"), "own at-file");
	// An unknown resource gives the same result code as a missing file.
	ReadHostFile("@nobody/data.json", KY_E_FILE_NOT_FOUND);
	ReadHostFile("missing.txt", KY_E_FILE_NOT_FOUND);
}

TEST_F(ScriptHostTest, HostFileNamesCannotWalkOutOfTheResource)
{
	ReadHostFile("../other/data.json", KY_E_FILE_NOT_FOUND);
	// The target exists, as do those of the other two names once their dots are resolved. The
	// refusal is therefore due to the climb and not to an absent file. The last name mixes in
	// backslashes, which have to count as separators too.
	ReadHostFile("@other/../chat/notes.txt", KY_E_FILE_NOT_FOUND);
	ReadHostFile("sub/..\\..\\other/data.json", KY_E_FILE_NOT_FOUND);
}

TEST_F(ScriptHostTest, OpenHooksRedirectHostFilesButNotSystemFiles)
{
	std::string seenName;
	const std::string redirected = m_folder.Path() + "/chat/redirected.txt";
	m_chat->GetComponent<ResourceScriptingComponent>()->OnOpenScript.Connect(
		[&](std::string& path, const std::string& name) {
			seenName = name;
			// The hook changes the path through the reference it is given, and the host then opens
			// the new one.
			path = redirected;
			return true;
		});

	EXPECT_EQ(ReadHostFile("notes.txt"), "redirected");
	// The script asked for the bare name, but hooks see it with the resource in front, so one hook
	// can tell resources apart.
	EXPECT_EQ(seenName, "@chat/notes.txt");

	std::string systemPath = m_folder.Path() + "/chat/notes.txt";
	OMPtr<kyIStream> stream;
	// The hook is still connected here, so getting the file's own text shows that system files
	// bypass it.
	ASSERT_EQ(m_host->OpenSystemFile(systemPath.data(), stream.GetAddressOf()), KY_S_OK);
	EXPECT_EQ(ReadAll(stream.GetRef()), "own notes");
}

TEST_F(ScriptHostTest, HostStreamsSeekAndRefuseWrites)
{
	OMPtr<kyIStream> stream;
	std::string name = "notes.txt";
	ASSERT_EQ(m_host->OpenHostFile(name.data(), stream.GetAddressOf()), KY_S_OK);
	uint64_t position = 0;
	// The offset counts from the start. In "own notes" position 4 is the letter n, so the next
	// four bytes are "note". The fifth, zeroed byte of the array ends the string.
	EXPECT_EQ(stream->Seek(4, 0, &position), KY_S_OK);
	EXPECT_EQ(position, 4u);
	char text[5] = {};
	uint32_t read = 0;
	stream->Read(text, 4, &read);
	EXPECT_STREQ(text, "note");
	// A mark that shows the refused write does not touch the count, not even to set it to zero.
	uint32_t written = 99;
	EXPECT_EQ(stream->Write(text, 4, &written), KY_E_NOTIMPL);
	EXPECT_EQ(written, 99u);
}

TEST_F(ScriptHostTest, BoundariesAndTracesWithoutARunningScriptDoNothing)
{
	char blob[] = "blob";
	// No runtime has been pushed, so there is nothing to attach a boundary to. The calls still
	// report success, also for a null blob of length zero.
	EXPECT_EQ(m_host->SubmitBoundaryStart(blob, 4), KY_S_OK);
	EXPECT_EQ(m_host->SubmitBoundaryEnd(nullptr, 0), KY_S_OK);
	EXPECT_EQ(m_host->ScriptTrace(blob), KY_S_OK);
}

TEST_F(ScriptHostTest, ManifestViewCountsAndIndexesValues)
{
	OMPtr<IScriptHostWithResourceData> data;
	// Asks the same host object for another of its interfaces.
	ASSERT_EQ(m_host.As(&data), KY_S_OK);

	char* name = nullptr;
	data->GetResourceName(&name);
	EXPECT_STREQ(name, "chat");

	char key[] = "client_script";
	char unused[] = "no_such_key";
	// Starts at a value no count can have, so the zero for the unknown key must have been written
	// by the call.
	int32_t count = -1;
	EXPECT_EQ(data->GetNumResourceMetaData(unused, &count), KY_S_OK);
	EXPECT_EQ(count, 0);
	EXPECT_EQ(data->GetNumResourceMetaData(key, &count), KY_S_OK);
	EXPECT_EQ(count, 2);

	char* value = nullptr;
	// Indexes start at zero, so 1 is the second of the two client scripts. Index 2 is past the end
	// and -1 before the beginning, and both are answered as not found.
	EXPECT_EQ(data->GetResourceMetaData(key, 1, &value), KY_S_OK);
	EXPECT_STREQ(value, "b.lua");
	// Points at a known place, so the last check can show that failed lookups leave the pointer
	// alone.
	char* untouched = key;
	EXPECT_EQ(data->GetResourceMetaData(key, 2, &untouched), KY_E_NOT_FOUND);
	EXPECT_EQ(data->GetResourceMetaData(key, -1, &untouched), KY_E_NOT_FOUND);
	EXPECT_EQ(untouched, key);
}

TEST_F(ScriptHostTest, UnknownManifestVersionGivesNoAnswerAndLeavesTheResult)
{
	OMPtr<IScriptHostWithManifest> manifest;
	ASSERT_EQ(m_host.As(&manifest), KY_S_OK);
	// Starts as true because a call that wrote a default answer would most likely write false.
	// Both calls fail on the version entries that SetUp put in the manifest, so a caller must look
	// at the result code before the answer.
	bool result = true;
	const guid_t any = om::GuidLiteral("00000000-0000-0000-0000-000000000001");
	EXPECT_EQ(manifest->IsManifestVersionBetween(any, guid_t{}, &result), KY_E_INVALIDARG);
	char lower[] = "adamant";
	EXPECT_EQ(manifest->IsManifestVersionV2Between(lower, nullptr, &result), KY_E_INVALIDARG);
	EXPECT_TRUE(result);
}
}
}
