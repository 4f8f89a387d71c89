/*
 * Brings a resource's package and file hashes up to date while reading as little file content as
 * it can. BuildResourceFiles loads the stored database, stamps the present files and compares the
 * two: equal stamps let it reuse a stored hash, and different ones lead to a new package or a new
 * hash. The resulting set is then saved as the database that the next build compares against.
 * Sizes and modification times alone decide what counts as changed, so the content of an unchanged
 * file is not read.
 */
#include "files/FileDatabase.h"

#include "files/PackageWriter.h"

#include <botan/hash.h>
#include <botan/hex.h>
#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace ky::files
{
namespace
{
constexpr const char* kDatabaseName = "files.json";
constexpr size_t kHashPiece = 256 * 1024;

// A hash is only worth reusing while the file still has the stamp stored with it, so the two are
// kept together.
struct StoredFile
{
	FileStamp stamp;
	std::string hash;
};

// What files.json held: the package's inputs with their stamps, the
// package's own stamp and hash, and every hashed stream file.
struct StoredDatabase
{
	std::map<std::string, FileStamp> inputs;
	std::optional<StoredFile> package;
	std::map<std::string, StoredFile> streamFiles;
};

std::optional<FileStamp> FromStat(const struct stat& info)
{
	if (!S_ISREG(info.st_mode))
	{
		return std::nullopt;
	}
	// Seconds are widened to 64 bits before the multiplication. For example, 1700000000 s and 5 ns
	// give 1700000000000000005, so two writes within the same second can still be told apart where
	// the file system records fractions.
	return FileStamp{static_cast<uint64_t>(info.st_size),
	                 static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// Checks types before reading, because rapidjson's getters require the matching type. On false the
// stamp is left as it was, and the callers drop the entry.
bool ReadStamp(const rapidjson::Value& value, FileStamp& stamp)
{
	if (!value.IsObject() || !value.HasMember("size") || !value["size"].IsUint64() || !value.HasMember("mtime") ||
	    !value["mtime"].IsInt64())
	{
		return false;
	}
	stamp = {value["size"].GetUint64(), value["mtime"].GetInt64()};
	return true;
}

bool ReadStoredFile(const rapidjson::Value& value, StoredFile& file)
{
	if (!ReadStamp(value, file.stamp) || !value.HasMember("hash") || !value["hash"].IsString())
	{
		return false;
	}
	file.hash = value["hash"].GetString();
	return true;
}

// A missing or unreadable database is an empty one: everything is built.
StoredDatabase LoadDatabase(const std::string& path)
{
	StoredDatabase stored;
	std::ifstream file(path, std::ios::binary);
	std::string text((std::istreambuf_iterator<char>(file)), {});
	rapidjson::Document document;
	if (text.empty() || document.Parse(text.data(), text.size()).HasParseError() || !document.IsObject())
	{
		return stored;
	}
	if (document.HasMember("inputs") && document["inputs"].IsObject())
	{
		for (const auto& member : document["inputs"].GetObject())
		{
			FileStamp stamp;
			// A dropped input makes the stored map differ from the current one, so a damaged entry
			// costs a package rebuild rather than an error.
			if (ReadStamp(member.value, stamp))
			{
				stored.inputs.emplace(member.name.GetString(), stamp);
			}
		}
	}
	StoredFile package;
	if (document.HasMember("package") && ReadStoredFile(document["package"], package))
	{
		stored.package = package;
	}
	if (document.HasMember("streamFiles") && document["streamFiles"].IsObject())
	{
		for (const auto& member : document["streamFiles"].GetObject())
		{
			StoredFile streamFile;
			// A dropped stream entry only means that this one file is hashed again.
			if (ReadStoredFile(member.value, streamFile))
			{
				stored.streamFiles.emplace(member.name.GetString(), streamFile);
			}
		}
	}
	return stored;
}

rapidjson::Value StampValue(const FileStamp& stamp, rapidjson::Document::AllocatorType& allocator)
{
	rapidjson::Value value(rapidjson::kObjectType);
	value.AddMember("size", stamp.size, allocator);
	value.AddMember("mtime", stamp.modifiedNs, allocator);
	return value;
}

rapidjson::Value StoredFileValue(const FileRecord& record, rapidjson::Document::AllocatorType& allocator)
{
	rapidjson::Value value = StampValue({record.size, record.modifiedNs}, allocator);
	value.AddMember("hash", rapidjson::Value(record.hash.c_str(), allocator), allocator);
	return value;
}

// Writes just what the current build produced. Names that are no longer inputs or stream files
// disappear from the database here, since nothing is merged from the earlier one.
std::expected<void, std::string> SaveDatabase(const std::string& path, const std::map<std::string, FileStamp>& inputs,
                                              const ResourceFileSet& set)
{
	rapidjson::Document document(rapidjson::kObjectType);
	auto& allocator = document.GetAllocator();
	rapidjson::Value inputValues(rapidjson::kObjectType);
	for (const auto& [name, stamp] : inputs)
	{
		inputValues.AddMember(rapidjson::Value(name.c_str(), allocator), StampValue(stamp, allocator), allocator);
	}
	document.AddMember("inputs", inputValues, allocator);
	rapidjson::Value streamValues(rapidjson::kObjectType);
	for (const auto& [name, record] : set.files)
	{
		if (record.stream)
		{
			streamValues.AddMember(rapidjson::Value(name.c_str(), allocator), StoredFileValue(record, allocator),
			                       allocator);
		}
		else
		{
			// Relies on the set holding a single record with stream unset, the package; a second
			// one would add a duplicate "package" member.
			document.AddMember("package", StoredFileValue(record, allocator), allocator);
		}
	}
	document.AddMember("streamFiles", streamValues, allocator);

	rapidjson::StringBuffer buffer;
	rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
	document.Accept(writer);

	// Written beside and renamed over, so a crash never leaves half a
	// database that a restart would trust.
	std::string temporary = path + ".tmp";
	{
		// Truncating discards what an interrupted save may have left under this name. The inner
		// scope closes the stream, and so flushes it, before the rename below.
		std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
		out.write(buffer.GetString(), static_cast<std::streamsize>(buffer.GetSize()));
		if (!out)
		{
			return std::unexpected(fmt::format("could not write {}", temporary));
		}
	}
	std::error_code error;
	std::filesystem::rename(temporary, path, error);
	if (error)
	{
		return std::unexpected(fmt::format("could not write {}: {}", path, error.message()));
	}
	return {};
}

std::string Join(const std::string& root, const std::string& relative)
{
	return (std::filesystem::path(root) / relative).string();
}
}

std::optional<FileStamp> StampFile(const std::string& path)
{
	struct stat info{};
	if (stat(path.c_str(), &info) != 0)
	{
		return std::nullopt;
	}
	return FromStat(info);
}

std::optional<FileStamp> StampDescriptor(int descriptor)
{
	struct stat info{};
	if (fstat(descriptor, &info) != 0)
	{
		return std::nullopt;
	}
	return FromStat(info);
}

// Reads in pieces of kHashPiece bytes, so memory use does not grow with the file. The descriptor
// is closed on each way out after a successful open.
std::expected<std::string, std::string> HashFile(const std::string& path)
{
	int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (descriptor < 0)
	{
		return std::unexpected(fmt::format("could not open {}", path));
	}
	auto hash = Botan::HashFunction::create_or_throw("SHA-1");
	std::vector<uint8_t> piece(kHashPiece);
	for (;;)
	{
		ssize_t count = read(descriptor, piece.data(), piece.size());
		if (count < 0 && errno == EINTR)
		{
			// The read was interrupted by a signal before it got any data, so it is simply
			// repeated.
			continue;
		}
		if (count < 0)
		{
			close(descriptor);
			return std::unexpected(fmt::format("could not read {}", path));
		}
		if (count == 0)
		{
			break;
		}
		hash->update(piece.data(), static_cast<size_t>(count));
	}
	close(descriptor);
	return Botan::hex_encode(hash->final(), false);
}

std::expected<FileRecord, std::string> RecordFile(const std::string& hostPath)
{
	// The stamp is taken before the content is read. If the file is modified in between, the
	// record carries the older stamp, the next build sees a difference and hashes the file again;
	// the other order could tie an old hash to a new stamp.
	auto stamp = StampFile(hostPath);
	if (!stamp)
	{
		return std::unexpected(fmt::format("{} is not a file", hostPath));
	}
	auto hash = HashFile(hostPath);
	if (!hash)
	{
		return std::unexpected(hash.error());
	}
	return FileRecord{hostPath, stamp->size, stamp->modifiedNs, *hash, true};
}

std::expected<BuildResult, std::string> BuildResourceFiles(const BuildRequest& request)
{
	std::error_code error;
	std::filesystem::create_directories(request.cacheFolder, error);
	if (error)
	{
		return std::unexpected(fmt::format("could not create {}: {}", request.cacheFolder, error.message()));
	}
	std::string databasePath = Join(request.cacheFolder, kDatabaseName);
	std::string packagePath = Join(request.cacheFolder, kPackageName);
	StoredDatabase stored = LoadDatabase(databasePath);

	BuildResult result;
	std::map<std::string, FileStamp> inputs;
	std::vector<PackageInput> packageInputs;
	// A missing packaged file fails the whole build, unlike a missing stream file further down,
	// which is left out.
	for (const std::string& name : request.files.packaged)
	{
		std::string hostPath = Join(request.resourceRoot, name);
		auto stamp = StampFile(hostPath);
		if (!stamp)
		{
			return std::unexpected(fmt::format("{} is not a file", hostPath));
		}
		inputs.emplace(name, *stamp);
		packageInputs.push_back({name, hostPath});
	}

	auto packageStamp = StampFile(packagePath);
	// Comparing the maps catches added, removed and renamed inputs as well as changed ones: {a, b}
	// against a stored {a} differs even if a was not touched. The package's own stamp is checked
	// too, so a package that was deleted or replaced on disk is built again.
	bool packageCurrent = stored.package && stored.inputs == inputs && packageStamp &&
	                      *packageStamp == stored.package->stamp;
	FileRecord package;
	if (packageCurrent)
	{
		package = {packagePath, packageStamp->size, packageStamp->modifiedNs, stored.package->hash, false};
	}
	else
	{
		// The new package is written under another name and renamed into place, so a failed write
		// leaves the previous package where it was.
		std::string temporary = packagePath + ".tmp";
		if (auto written = WritePackage(temporary, packageInputs); !written)
		{
			// The result of this removal is ignored; the caller gets the writer's error, which is
			// the one that matters.
			std::filesystem::remove(temporary, error);
			return std::unexpected(written.error());
		}
		std::filesystem::rename(temporary, packagePath, error);
		if (error)
		{
			return std::unexpected(fmt::format("could not write {}: {}", packagePath, error.message()));
		}
		// Recorded only after the rename, so the stamp and path are those of the file at its final
		// place. RecordFile marks its result as a stream file, which has to be undone for the
		// package.
		auto record = RecordFile(packagePath);
		if (!record)
		{
			return std::unexpected(record.error());
		}
		package = *record;
		package.stream = false;
		result.packageRebuilt = true;
	}
	result.set.files.emplace(kPackageName, package);

	std::vector<std::string> streamNames = request.files.stream;
	// Assets follow the stream files, and the first use of a name wins: an asset that also lies
	// below stream/ is recorded and hashed once.
	streamNames.insert(streamNames.end(), request.assets.begin(), request.assets.end());
	for (const std::string& name : streamNames)
	{
		// The package's name is reserved in the set, since a record under it would stand for
		// another file.
		if (name == kPackageName || result.set.files.contains(name))
		{
			continue;
		}
		std::string hostPath = Join(request.resourceRoot, name);
		auto stamp = StampFile(hostPath);
		if (!stamp)
		{
			continue;
		}
		auto known = stored.streamFiles.find(name);
		// With 1000 known stream files of which 3 changed, 997 take this branch and 3 are read,
		// which leaves streamFilesHashed at 3.
		if (known != stored.streamFiles.end() && known->second.stamp == *stamp)
		{
			result.set.files.emplace(name, FileRecord{hostPath, stamp->size, stamp->modifiedNs, known->second.hash, true});
			continue;
		}
		auto record = RecordFile(hostPath);
		if (!record)
		{
			return std::unexpected(record.error());
		}
		++result.streamFilesHashed;
		result.set.files.emplace(name, *record);
	}

	// Saved last, when every hash is known. A failed save fails the build, even though the package
	// may already have been replaced.
	if (auto saved = SaveDatabase(databasePath, inputs, result.set); !saved)
	{
		return std::unexpected(saved.error());
	}
	return result;
}
}
