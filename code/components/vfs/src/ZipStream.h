#pragma once

// The zip library's file functions over a vfs device: reads go to the
// parent's bulk reads at base + position, the length comes from the ordinary
// handle. An adapter borrows the handles; the zip device owns them.
//
// The zip library parses headers a byte or a word at a time and looks for the
// end records by reading the last 64 KiB backwards in 1 KiB steps; small
// reads are served from a 64 KiB window (placed after the read position when
// reading forwards, before it when reading backwards), so that opening an
// entry costs a few parent reads instead of hundreds.

#include "VFSDevice.h"

#include <minizip/unzip.h>

#include <memory>

namespace vfs
{
struct ZipStream
{
	uint64_t position = 0;
	uint64_t base = 0;
	fwRefContainer<Device> device;
	Device::THandle bulkHandle = Device::InvalidHandle;
	Device::THandle handle = Device::InvalidHandle;

	static constexpr size_t kWindowSize = 65536;
	// Reads this large go to the parent directly.
	static constexpr size_t kDirectReadSize = 4096;
	std::unique_ptr<uint8_t[]> window;
	uint64_t windowStart = 0;
	size_t windowLength = 0;
};

struct ZipReaderClose
{
	void operator()(unzFile file) const { unzClose(file); }
};
using ZipReader = std::unique_ptr<void, ZipReaderClose>;

// A zip reader over the stream; empty when the archive has no valid central
// directory. The stream must outlive the reader.
ZipReader OpenZipReader(ZipStream& stream);
}
