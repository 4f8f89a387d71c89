// The peer of the stored-values benchmark: the operations a Lua resource
// makes through SetResourceKvp and GetResourceKvpString, written in C++
// straight on RocksDB: a synced Put of each "<resource>:key<i>" with the
// text value "value<i>" (tagged as the server stores text), then a Get of
// each. Prints "sets <ms> gets <ms>".
//
//     kvp_rocksdb_peer FOLDER COUNT

#include <rocksdb/db.h>
#include <rocksdb/options.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
	if (argc != 3)
	{
		std::fprintf(stderr, "usage: kvp_rocksdb_peer FOLDER COUNT\n");
		return 2;
	}
	int count = std::atoi(argv[2]);
	rocksdb::Options options;
	options.create_if_missing = true;
	rocksdb::DB* db = nullptr;
	rocksdb::Status status = rocksdb::DB::Open(options, argv[1], &db);
	if (!status.ok())
	{
		std::fprintf(stderr, "%s\n", status.ToString().c_str());
		return 1;
	}
	using Clock = std::chrono::steady_clock;
	rocksdb::WriteOptions synced;
	synced.sync = true;
	auto start = Clock::now();
	for (int i = 1; i <= count; ++i)
	{
		db->Put(synced, fmt::format("kvpbench:key{}", i), fmt::format("svalue{}", i));
	}
	auto written = Clock::now();
	size_t found = 0;
	std::string value;
	for (int i = 1; i <= count; ++i)
	{
		if (db->Get(rocksdb::ReadOptions(), fmt::format("kvpbench:key{}", i), &value).ok())
		{
			++found;
		}
	}
	auto read = Clock::now();
	auto ms = [](auto span) { return std::chrono::duration<double, std::milli>(span).count(); };
	std::printf("sets %.1f gets %.1f found %zu\n", ms(written - start), ms(read - written), found);
	delete db;
	return found == static_cast<size_t>(count) ? 0 : 1;
}
