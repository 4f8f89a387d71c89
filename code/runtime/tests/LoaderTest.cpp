// The real loader, run in a child process from a folder that holds a copy
// of the host, the runtime, the chosen fixture components and a
// components.json written for the case.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace fs = std::filesystem;

namespace
{
// Starts the real loader in a child process for each case and judges it by exit code and printed
// text. SetUp builds a private folder with the host and the runtime, Install adds fixture
// libraries and the component list, and Run starts the host there through the shell. A child
// process is needed because many cases end in a fatal error, which would otherwise end the test
// program. Tests call Install before Run, except the one that checks a missing list.
struct RunResult
{
	int exitCode;
	std::string output;
};

class LoaderTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_dir = fs::temp_directory_path() / fs::path("quovan-loader-" + std::to_string(::getpid()) + "-" +
		                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
		fs::remove_all(m_dir);
		fs::create_directories(m_dir);
		// Copying keeps the permission bits, so the host can still be executed.
		fs::copy_file(fs::path(QUOVAN_LOADER_FIXTURES) / "loader_host", m_dir / "loader_host");
		fs::copy_file(QUOVAN_RUNTIME_LIBRARY, m_dir / "libruntime.so");
	}

	void TearDown() override { fs::remove_all(m_dir); }

	void Install(const std::vector<std::string>& fixtures, const std::string& listJson)
	{
		for (const auto& name : fixtures)
		{
			// A test may install the same fixture more than once, and copy_file would otherwise
			// fail on the existing file.
			fs::copy_file(fs::path(QUOVAN_LOADER_FIXTURES) / (name + ".so"), m_dir / (name + ".so"),
			              fs::copy_options::overwrite_existing);
		}
		// The text is written exactly as given, so a case can supply a malformed list.
		std::ofstream(m_dir / "components.json", std::ios::binary) << listJson;
	}

	RunResult Run(const std::string& arguments, const std::string& environment = "")
	{
		// The shell reads this line. `environment` holds NAME=value pairs that apply to the host
		// alone, and `arguments` may carry redirections. Error output is joined to standard output
		// so that one string holds both.
		std::string command = "cd '" + m_dir.string() + "' && " + environment + " ./loader_host " + arguments + " 2>&1";
		FILE* pipe = popen(command.c_str(), "r");
		std::string output;
		std::array<char, 4096> buffer{};
		size_t n;
		// Reads to the end before closing; a child that fills the pipe would otherwise wait for a
		// reader.
		while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
		{
			output.append(buffer.data(), n);
		}
		int status = pclose(pipe);
		// A child ended by a signal has no exit code and is reported as -1, which cannot pass for
		// 0 or 1.
		return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
	}

	fs::path m_dir;
};

const std::vector<std::string> kAll = {"fixture_alpha", "fixture_beta", "fixture_gamma"};
}

TEST_F(LoaderTest, LoadsDependenciesFirstWhateverTheListOrder)
{
	// The list is the reverse of the order the dependencies need.
	Install(kAll, R"(["fixture_gamma", "fixture_beta", "fixture_alpha"])");
	auto result = Run("load");
	ASSERT_EQ(result.exitCode, 0) << result.output;

	auto alpha = result.output.find("loaded test:alpha instances=1");
	auto beta = result.output.find("loaded test:beta instances=1");
	auto gamma = result.output.find("loaded test:gamma instances=0");
	ASSERT_NE(alpha, std::string::npos) << result.output;
	ASSERT_NE(beta, std::string::npos) << result.output;
	ASSERT_NE(gamma, std::string::npos) << result.output;
	EXPECT_LT(alpha, beta);
	EXPECT_LT(beta, gamma);
	// `ky` is not in the list but is reported as a component all the same.
	EXPECT_NE(result.output.find("loaded ky instances=0"), std::string::npos);

	// Init functions run per library, ascending by order, when initialised.
	auto initAlpha = result.output.find("init alpha");
	auto initFirst = result.output.find("init beta first");
	auto init0 = result.output.find("init beta 0");
	auto init150 = result.output.find("init beta 150");
	auto init151 = result.output.find("init beta 151");
	auto init152 = result.output.find("init beta 152");
	// Checking this one position is enough for the comparisons below. A missing text gives npos,
	// the largest value, so each text that must come before a found one has to be present as well.
	ASSERT_NE(init152, std::string::npos) << result.output;
	EXPECT_LT(initAlpha, init150);
	EXPECT_LT(initFirst, init0);
	EXPECT_LT(init0, init150);
	EXPECT_LT(init150, init151);
	EXPECT_LT(init151, init152);
	EXPECT_EQ(result.output.find("init gamma"), std::string::npos) << "gamma is not auto-instanced";
}

TEST_F(LoaderTest, ByteOrderMarkIsSkipped)
{
	Install(kAll, "\xEF\xBB\xBF[\"fixture_alpha\"]");
	auto result = Run("load");
	EXPECT_EQ(result.exitCode, 0) << result.output;
	EXPECT_NE(result.output.find("loaded test:alpha instances=1"), std::string::npos) << result.output;
}

TEST_F(LoaderTest, ToolModeCreatesNoInstances)
{
	Install(kAll, R"(["fixture_alpha", "fixture_beta"])");
	// The variable is set to an empty value: its presence alone turns tool mode on.
	auto result = Run("load", "Halvard_ToolMode=");
	EXPECT_EQ(result.exitCode, 0) << result.output;
	EXPECT_NE(result.output.find("loaded test:alpha instances=0"), std::string::npos) << result.output;
	EXPECT_NE(result.output.find("loaded test:beta instances=0"), std::string::npos) << result.output;
	EXPECT_EQ(result.output.find("init alpha"), std::string::npos);
}

TEST_F(LoaderTest, ManualModeComponentGetsItsInstanceOnRequest)
{
	Install(kAll, R"(["fixture_alpha", "fixture_beta", "fixture_gamma"])");
	auto result = Run("mode test:gamma");
	EXPECT_EQ(result.exitCode, 0) << result.output;
	// Under `load` the same component reports instances=0; asking for it by name creates the one
	// instance.
	EXPECT_NE(result.output.find("mode test:gamma instances=1"), std::string::npos) << result.output;
	EXPECT_NE(result.output.find("init gamma"), std::string::npos) << result.output;
}

TEST_F(LoaderTest, FatalStartupFailures)
{
	struct Case
	{
		std::vector<std::string> fixtures;
		std::string list;
		std::string arguments;
		std::string message;
	};
	// The cases cover a version too high for the built-in `ky`, a dependency that is not listed,
	// an unknown component, broken JSON, a library without a manifest and a library that does not
	// exist. The dependency messages print versions in full, so 3 appears as 3.0.0.0.
	const std::vector<Case> cases = {
		{{"fixture_needsky3"}, R"(["fixture_needsky3"])", "load",
		 "Fatal Error: Unable to resolve dependency for ky[3.0.0.0].\n"},
		{{"fixture_beta"}, R"(["fixture_beta"])", "load",
		 "Fatal Error: Unable to resolve dependency for test:alpha[0.1.0.0].\n"},
		// The line ends with a line break whether or not the message has one.
		{{}, "[]", "mode ostra:server:main", "Fatal Error: Unknown component ostra:server:main.\n"},
		{{}, "[1,", "load", "Fatal Error: Error parsing components.json: "},
		{{"fixture_nomanifest"}, R"(["fixture_nomanifest"])", "load",
		 "Fatal Error: Component manifest mismatch in component fixture_nomanifest.so."},
		{{}, R"(["missing_library"])", "load",
		 "Fatal Error: Could not load component manifest missing_library.so - Windows error code 2. "},
	};
	for (const auto& c : cases)
	{
		// Only the list is removed between cases; libraries from earlier cases stay in the folder.
		fs::remove(m_dir / "components.json");
		Install(c.fixtures, c.list);
		auto result = Run(c.arguments);
		EXPECT_EQ(result.exitCode, 1) << c.list << "\n" << result.output;
		// Searches for part of the output, since the JSON message goes on with the parser's own
		// words.
		EXPECT_NE(result.output.find(c.message), std::string::npos) << c.list << "\n" << result.output;
	}
}

TEST_F(LoaderTest, MissingComponentListIsFatal)
{
	// Nothing was installed, so the folder has no components.json.
	auto result = Run("load");
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_NE(result.output.find("Fatal Error: Could not find component cache storage file (components.json)."),
	          std::string::npos)
		<< result.output;
}

TEST_F(LoaderTest, FactoryEnumeratesLaterLibrariesFirstAndCreatesAcrossLibraries)
{
	Install(kAll, R"(["fixture_alpha", "fixture_beta"])");
	auto result = Run("factory");
	ASSERT_EQ(result.exitCode, 0) << result.output;
	// beta loads after alpha, so its block comes first, in its own order; its
	// second class has no factory entry.
	EXPECT_NE(result.output.find("class b1 creates beta\nclass b2 fails 80004002\nclass a1 creates alpha\nfound 3\n"),
	          std::string::npos)
		<< result.output;
}

TEST_F(LoaderTest, AbnormalTerminationReachesLifeCycleComponentsOnly)
{
	Install(kAll, R"(["fixture_alpha", "fixture_beta"])");
	auto result = Run("abnormal");
	EXPECT_EQ(result.exitCode, 0) << result.output;
	EXPECT_NE(result.output.find("beta abnormal termination ctx"), std::string::npos) << result.output;
}

TEST_F(LoaderTest, StructuredTraceGoesToDescriptorThree)
{
	Install({}, "[]");
	auto without = Run("trace");
	EXPECT_NE(without.output.find("enabled 0\nenabled 0\n"), std::string::npos) << without.output;

	// The shell opens descriptor 3 for the host, so the records go to the file while the "enabled"
	// lines still arrive through the pipe.
	auto with = Run("trace 3>trace.out");
	EXPECT_NE(with.output.find("enabled 1\nenabled 1\n"), std::string::npos) << with.output;
	std::ifstream file(m_dir / "trace.out", std::ios::binary);
	std::string records((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	// The records follow one another with no separator, with their keys in alphabetical order. The
	// byte that is not valid UTF-8 arrives as U+FFFD, written EF BF BD.
	EXPECT_EQ(records, "{\"test\":\"test\"}"
	                   "{\"channel\":\"c\",\"data\":{\"type\":\"t\"},\"file\":\"f\",\"func\":\"g\",\"line\":7}"
	                   "{\"channel\":\"c\",\"data\":{\"text\":\"bad \xEF\xBF\xBD byte\"},\"file\":\"f\",\"func\":\"g\",\"line\":8}");
}

TEST_F(LoaderTest, ToolModeRunsTheNamedCommand)
{
	// The list names beta first, yet alpha is initialised before it in the `count` case because
	// beta needs it.
	Install({"fixture_toolalpha", "fixture_toolbeta"}, R"(["fixture_toolbeta", "fixture_toolalpha"])");
	struct Case
	{
		std::string arguments;
		std::vector<std::string> present;
		std::vector<std::string> absent;
	};
	// Each text in `present` must occur in the output and no text in `absent` may. The `greet`
	// rows show that a missing or unknown option stops the command before it runs.
	const std::vector<Case> cases = {
		{"", {"No command passed. Valid commands include: count greet shared \n"}, {"init tool"}},
		{"nope", {"Command [nope] is unknown to this tool.\n"}, {"init tool"}},
		// Only the command's component and what it needs are initialised.
		{"greet --name x", {"init toolalpha\ntoolalpha runs greet name=x\n"}, {"init toolbeta"}},
		{"count --name y", {"init toolalpha\ninit toolbeta\ntoolbeta runs count name=y\n"}, {}},
		// The component later in the load order takes a shared name.
		{"shared --name z", {"toolbeta runs shared name=z\n"}, {"toolalpha runs"}},
		{"greet", {"Required option missing: "}, {"runs greet"}},
		{"greet --name x --colour red", {"error: "}, {"runs greet"}},
	};
	for (const auto& c : cases)
	{
		auto result = Run(c.arguments, "QUOVAN_TOOL_HOST=1 Halvard_ToolMode=");
		// Even an unknown command or a bad option ends with code 0, so only the text tells success
		// from failure.
		EXPECT_EQ(result.exitCode, 0) << c.arguments << "\n" << result.output;
		for (const auto& text : c.present)
		{
			EXPECT_NE(result.output.find(text), std::string::npos) << c.arguments << "\n" << result.output;
		}
		for (const auto& text : c.absent)
		{
			EXPECT_EQ(result.output.find(text), std::string::npos) << c.arguments << "\n" << result.output;
		}
	}
}

TEST_F(LoaderTest, ToolModeSlotsWithNothingStored)
{
	Install({}, "[]");
	auto result = Run("tool-slots");
	EXPECT_EQ(result.exitCode, 1) << result.output;
	// This line must come out before the assertion ends the process, which shows that an empty
	// post-launch slot is not fatal while an empty game function is.
	EXPECT_NE(result.output.find("post-launch 0\n"), std::string::npos) << result.output;
	EXPECT_NE(result.output.find("Fatal Error: Assertion failure: g_gameFunction"), std::string::npos) << result.output;
}

TEST_F(LoaderTest, RecursiveFatalErrorsNameTheEarlierOnes)
{
	Install({}, "[]");
	auto twoThreads = Run("fatal-two-threads");
	EXPECT_EQ(twoThreads.exitCode, 1) << twoThreads.output;
	EXPECT_NE(twoThreads.output.find("Fatal Error: failure on A"), std::string::npos) << twoThreads.output;
	// The second report carries the first message along, so the cause is not lost when another
	// thread fails during the first report.
	EXPECT_NE(twoThreads.output.find("Fatal Error: Recursive error: failure on B\nOriginal error: failure on A\n"),
	          std::string::npos)
		<< twoThreads.output;

	auto third = Run("fatal-third-report");
	EXPECT_EQ(third.exitCode, 1) << third.output;
	// A third report lists all three messages, newest first.
	EXPECT_NE(third.output.find("Fatal Error: Recursive-recursive error: third\nRecursive error: second\nOriginal error: first"),
	          std::string::npos)
		<< third.output;
}

TEST_F(LoaderTest, PrintedTextReachesTheProgramsAsyncTraceButTracesDoNot)
{
	Install({}, "[]");
	auto result = Run("async");
	EXPECT_EQ(result.exitCode, 0) << result.output;
	// The text arrives as the argument of a plain `%s`, so the percent sign in "printed 100%" is
	// not read as a format.
	EXPECT_NE(result.output.find("async [%s] [printed 100%\n]"), std::string::npos) << result.output;
	// The search text stops after "traced", so any traced message that got through would fail the
	// test.
	EXPECT_EQ(result.output.find("async [%s] [traced"), std::string::npos) << result.output;
	EXPECT_NE(result.output.find("async [f] [direct]\nforwarded 42\n"), std::string::npos) << result.output;
}

TEST_F(LoaderTest, ProcessAccessorsStartEmptyAndKeepWhatIsStored)
{
	Install({}, "[]");
	auto result = Run("accessors");
	EXPECT_EQ(result.exitCode, 0) << result.output;
	// The block is compared as one string, so the order counts too: the accessors are read empty,
	// then after storing, and then the manifests are printed. The first manifest shows its content
	// and the other three print as an empty object.
	EXPECT_NE(result.output.find("empty 1 1 1\nstored 1 1\n"
	                             "manifest {\"a\":1,\"b\":\"x\"}\nmanifest {}\nmanifest {}\nmanifest {}\n"),
	          std::string::npos)
		<< result.output;
}
