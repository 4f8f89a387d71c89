/*
 * Builds an archive in two passes. LayOut turns the archive names into a folder tree and flattens
 * it into numbered entries and a name table, which fixes the size of everything before the data.
 * WritePackage then writes each file's data after that space, fills in the entry with its place
 * and sizes, and goes back to write the table at the front. CheckPackageNames runs the first pass
 * alone, so it refuses the same names with the same errors without touching the disk.
 */
#include "files/PackageWriter.h"

#include <zlib.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace ky::files
{
namespace
{
constexpr uint32_t kMagic = 0x52504637;
constexpr uint32_t kOpen = 0x4E45504F;
constexpr uint64_t kBlockSize = 512;
constexpr uint64_t kDirectoryBlock = 0x7FFFFF;
// The entry's fields: the name offset has 16 bits, the stored size 24, the
// block offset 23 (all ones is a directory).
constexpr uint64_t kMaxNameOffset = 0xFFFF;
constexpr uint64_t kMaxStoredSize = 0xFFFFFF;
// One below the directory mark: a file placed at that block would read as a directory.
constexpr uint64_t kMaxBlock = kDirectoryBlock - 1;

// A folder of the archive, its children by name bytes (std::string orders
// them so).
struct Folder
{
	std::map<std::string, std::unique_ptr<Folder>> folders;
	// Points into the caller's inputs, which must outlive the tree and must not be reallocated
	// while it is in use.
	std::map<std::string, const PackageInput*> files;
};

// One table entry. In packed, bits 0 to 15 are the name offset, 16 to 39 the stored size and 40 to
// 62 the block. For a file, word8 is its unpacked size and word12 stays 0; for a directory they
// are the index of its first child and the number of children.
struct Entry
{
	uint64_t packed = 0;
	uint32_t word8 = 0;
	uint32_t word12 = 0;
};

// An entry still to be filled once its place in the table is known.
struct Pending
{
	// Exactly one of folder and file is set, and that tells a directory from a file.
	const Folder* folder = nullptr;
	const PackageInput* file = nullptr;
	std::string name;
};

// Walks the name one segment at a time, making folders as needed; the last segment is the file. A
// name may not be both file and folder, in whichever order they come: "a" after "a/b" is refused
// at the last segment, "a/b" after "a" at the folder step.
std::expected<void, std::string> AddToTree(Folder& root, const PackageInput& input)
{
	Folder* folder = &root;
	std::string_view rest = input.archiveName;
	for (;;)
	{
		size_t slash = rest.find('/');
		std::string segment(rest.substr(0, slash));
		// An empty segment covers an empty name as well as a leading, trailing or doubled slash.
		if (segment.empty() || segment == "." || segment == "..")
		{
			return std::unexpected(fmt::format("{} is not a valid name in a package", input.archiveName));
		}
		if (slash == std::string_view::npos)
		{
			if (folder->folders.contains(segment) || !folder->files.emplace(segment, &input).second)
			{
				return std::unexpected(fmt::format("{} is in the package twice", input.archiveName));
			}
			return {};
		}
		if (folder->files.contains(segment))
		{
			return std::unexpected(fmt::format("{} is both a file and a folder", input.archiveName));
		}
		auto& child = folder->folders[segment];
		if (!child)
		{
			child = std::make_unique<Folder>();
		}
		folder = child.get();
		rest = rest.substr(slash + 1);
	}
}

std::expected<std::string, std::string> ReadWhole(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	if (!file)
	{
		return std::unexpected(fmt::format("could not open {}", path));
	}
	std::string bytes((std::istreambuf_iterator<char>(file)), {});
	if (file.bad())
	{
		return std::unexpected(fmt::format("could not read {}", path));
	}
	return bytes;
}

// The raw deflate stream of the bytes; empty when it would not be smaller
// or not fit the stored-size field.
std::string RawDeflate(const std::string& data)
{
	if (data.empty())
	{
		return {};
	}
	z_stream stream{};
	// Negative window bits make zlib write a bare deflate stream, without its header and checksum.
	if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
	{
		return {};
	}
	std::string out(deflateBound(&stream, data.size()), '\0');
	stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
	stream.avail_in = static_cast<uInt>(data.size());
	stream.next_out = reinterpret_cast<Bytef*>(out.data());
	stream.avail_out = static_cast<uInt>(out.size());
	// The output has deflateBound's room, so one call must reach the end of the stream; any other
	// result is treated as not compressible.
	int result = deflate(&stream, Z_FINISH);
	size_t produced = stream.total_out;
	deflateEnd(&stream);
	if (result != Z_STREAM_END || produced >= data.size() || produced > kMaxStoredSize)
	{
		return {};
	}
	out.resize(produced);
	return out;
}

// Rounds up: 0 bytes take 0 blocks, 512 take 1 and 513 take 2.
uint64_t BlocksFor(uint64_t size)
{
	return (size + kBlockSize - 1) / kBlockSize;
}

// Low byte first, whatever the byte order of the host.
void Put32(std::string& out, uint32_t value)
{
	for (int shift = 0; shift < 32; shift += 8)
	{
		out.push_back(static_cast<char>((value >> shift) & 0xFF));
	}
}

void Put64(std::string& out, uint64_t value)
{
	Put32(out, static_cast<uint32_t>(value));
	Put32(out, static_cast<uint32_t>(value >> 32));
}


// The entries in table order, folders' children consecutive, and the name
// table, or why the names do not fit one archive.
struct Layout
{
	std::vector<Pending> order;
	std::vector<Entry> entries;
	std::string names;
};

// For a.txt and b/c.txt the order is root, a.txt, b, c.txt. The root gets first child 1 and count
// 2, b gets first child 3 and count 1, and the names start at offsets 0, 1, 7 and 9. The result
// points into inputs and root, so both must outlive it.
std::expected<Layout, std::string> LayOut(const std::vector<PackageInput>& inputs, Folder& root)
{
	for (const PackageInput& input : inputs)
	{
		if (auto added = AddToTree(root, input); !added)
		{
			return std::unexpected(added.error());
		}
	}

	// Breadth first: a folder's children take consecutive entries, placed
	// when the folder itself is visited.
	Layout layout{{{&root, nullptr, ""}}, std::vector<Entry>(1), {}};
	std::vector<Pending>& order = layout.order;
	std::vector<Entry>& entries = layout.entries;
	std::string& names = layout.names;
	for (size_t index = 0; index < order.size(); ++index)
	{
		// A copy, since adding children below may reallocate the vector.
		Pending pending = order[index];
		// Only the start of a name must fit the 16 bits; the last one may run past them.
		if (names.size() > kMaxNameOffset)
		{
			return std::unexpected(fmt::format(
			    "the names of the package's files and folders are too long for one archive (more than {} bytes)",
			    kMaxNameOffset + 1));
		}
		entries[index].packed = static_cast<uint64_t>(names.size());
		names += pending.name;
		names.push_back('\0');
		if (!pending.folder)
		{
			continue;
		}
		// Folders and files share one sorted run of children.
		std::map<std::string, Pending> children;
		for (const auto& [name, folder] : pending.folder->folders)
		{
			children[name] = Pending{folder.get(), nullptr, name};
		}
		for (const auto& [name, file] : pending.folder->files)
		{
			children[name] = Pending{nullptr, file, name};
		}
		entries[index].packed |= kDirectoryBlock << 40;
		// The children are appended next, so the present length is the index of the first. Order
		// and entries grow together to keep one index valid for both.
		entries[index].word8 = static_cast<uint32_t>(order.size());
		entries[index].word12 = static_cast<uint32_t>(children.size());
		for (auto& [name, child] : children)
		{
			order.push_back(std::move(child));
			entries.emplace_back();
		}
	}
	return layout;
}
}

std::expected<void, std::string> CheckPackageNames(const std::vector<std::string>& archiveNames)
{
	std::vector<PackageInput> inputs;
	inputs.reserve(archiveNames.size());
	for (const std::string& name : archiveNames)
	{
		// The layout never reads the host path, so it can stay empty here.
		inputs.push_back({name, {}});
	}
	Folder root;
	if (auto layout = LayOut(inputs, root); !layout)
	{
		return std::unexpected(layout.error());
	}
	return {};
}

// An error after the output is opened leaves an incomplete file there, so the file counts only
// when this succeeds.
std::expected<void, std::string> WritePackage(const std::string& outputPath, const std::vector<PackageInput>& inputs)
{
	Folder root;
	auto layout = LayOut(inputs, root);
	if (!layout)
	{
		return std::unexpected(layout.error());
	}
	std::vector<Pending>& order = layout->order;
	std::vector<Entry>& entries = layout->entries;
	const std::string& names = layout->names;

	std::string head;
	Put32(head, kMagic);
	Put32(head, static_cast<uint32_t>(entries.size()));
	Put32(head, static_cast<uint32_t>(names.size()));
	Put32(head, kOpen);
	// The first block after the table. Four entries and 15 bytes of names make 16 + 64 + 15 = 95
	// bytes, so the data starts at block 1.
	uint64_t nextBlock = BlocksFor(16 + 16 * entries.size() + names.size());

	std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
	if (!out)
	{
		return std::unexpected(fmt::format("could not create {}", outputPath));
	}
	// The table is written last, once every file's place and size is known.
	out.seekp(static_cast<std::streamoff>(nextBlock * kBlockSize));
	for (size_t index = 0; index < order.size(); ++index)
	{
		const PackageInput* file = order[index].file;
		if (!file)
		{
			continue;
		}
		auto bytes = ReadWhole(file->hostPath);
		if (!bytes)
		{
			return std::unexpected(bytes.error());
		}
		if (bytes->size() > UINT32_MAX)
		{
			return std::unexpected(fmt::format("{} is too large for a package", file->archiveName));
		}
		std::string packed = RawDeflate(*bytes);
		const std::string& stored = packed.empty() ? *bytes : packed;
		if (nextBlock > kMaxBlock)
		{
			return std::unexpected("the package's files are too large for one archive");
		}
		// The name offset is already in the low bits, hence the or. A stored size of 0 marks data
		// kept as it is, whose length is then word8; RawDeflate keeps any other size within 24
		// bits.
		entries[index].packed |= static_cast<uint64_t>(packed.size()) << 16 | nextBlock << 40;
		entries[index].word8 = static_cast<uint32_t>(bytes->size());

		out.write(stored.data(), static_cast<std::streamsize>(stored.size()));
		uint64_t blocks = BlocksFor(stored.size());
		// Fills the last block, so that the next file starts on a boundary: 513 bytes get 511
		// zeros. An empty file takes no block and shares its number with the next file.
		std::string padding(blocks * kBlockSize - stored.size(), '\0');
		out.write(padding.data(), static_cast<std::streamsize>(padding.size()));
		nextBlock += blocks;
	}

	std::string table = head;
	for (const Entry& entry : entries)
	{
		Put64(table, entry.packed);
		Put32(table, entry.word8);
		Put32(table, entry.word12);
	}
	table += names;
	// Neither the entry count nor the names changed since nextBlock was first computed, so the
	// padded table ends exactly where the first file's data begins.
	table.resize(BlocksFor(table.size()) * kBlockSize, '\0');
	out.seekp(0);
	out.write(table.data(), static_cast<std::streamsize>(table.size()));
	out.close();
	// Stream errors stick, so this one test after the close also catches a failed write or seek
	// further up.
	if (!out)
	{
		return std::unexpected(fmt::format("could not write {}", outputPath));
	}
	return {};
}
}
