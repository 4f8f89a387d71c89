#pragma once

// The zip library's file functions over a vfs device: reads go to the
// parent's bulk reads at base + position, the length comes from the ordinary
// handle. An adapter borrows the handles; the zip device owns them.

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
