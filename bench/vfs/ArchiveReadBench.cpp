// Reading whole files through the file system: from the local device, from
// packfiles (stored and inflated) and from a zip archive, and the cost of
// finding and opening a path inside an archive.

#include "VFSManagerServer.h"
#include "VFSRagePackfile.h"
#include "VFSRagePackfile7.h"
#include "VFSZipFile.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
std::string Fixture(const char* name)
{
	return std::string(VFS_FIXTURE_DIR) + "/" + name;
}

struct Mounts
{
	Mounts()
	{
		auto* manager = new vfs::ManagerServer();
		manager->AddRef();
		Instance<vfs::Manager>::Set(manager);

		auto rpf2 = MakeRef<vfs::RagePackfile>();
		rpf2->OpenArchive(Fixture("rpf2.rpf"));
		vfs::Mount(rpf2, "rpf2/");
		auto rpf7 = MakeRef<vfs::RagePackfile7>();
		rpf7->OpenArchive(Fixture("rpf7.rpf"), false);
		vfs::Mount(rpf7, "rpf7/");
		auto zip = MakeRef<vfs::ZipFile>();
		zip->OpenArchive(Fixture("archive.zip"));
		vfs::Mount(zip, "zip/");
	}
};

void ReadWhole(benchmark::State& state, const std::string& path)
{
	static Mounts mounts;
	size_t bytes = 0;
	for (auto _ : state)
	{
		auto stream = vfs::OpenRead(path);
		auto data = stream->ReadToEnd();
		bytes += data.size();
		benchmark::DoNotOptimize(data.data());
	}
	state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void OpenOnly(benchmark::State& state, const std::string& path)
{
	static Mounts mounts;
	for (auto _ : state)
	{
		auto stream = vfs::OpenRead(path);
		benchmark::DoNotOptimize(stream.GetRef());
	}
}
}

BENCHMARK_CAPTURE(ReadWhole, LocalFile100k, Fixture("expected/rpf7/compressed.txt"));
BENCHMARK_CAPTURE(ReadWhole, Rpf2Stored70k, std::string("rpf2/big.bin"));
BENCHMARK_CAPTURE(ReadWhole, Rpf7Inflated100k, std::string("rpf7/compressed.txt"));
BENCHMARK_CAPTURE(ReadWhole, Rpf7InflatedIncompressible100k, std::string("rpf7/random.bin"));
BENCHMARK_CAPTURE(ReadWhole, ZipInflated100k, std::string("zip/big.txt"));
BENCHMARK_CAPTURE(OpenOnly, Rpf7NestedPath, std::string("rpf7/dir/sub/deep.txt"));
BENCHMARK_CAPTURE(OpenOnly, Rpf7CaseFolded, std::string("rpf7/DIR/SUB/DEEP.TXT"));
BENCHMARK_CAPTURE(OpenOnly, ZipEntry, std::string("zip/lib/a.lua"));

BENCHMARK_MAIN();
