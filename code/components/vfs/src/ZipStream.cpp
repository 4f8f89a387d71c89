#include "ZipStream.h"

#include <algorithm>
#include <cstring>

namespace vfs
{
namespace
{
ZipStream& StreamOf(voidpf opaque)
{
	return *static_cast<ZipStream*>(opaque);
}

voidpf ZCALLBACK OpenStream(voidpf opaque, const void*, int mode)
{
	// The archive is already open on the parent device; only reading is offered.
	if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
	{
		return nullptr;
	}
	StreamOf(opaque).position = 0;
	return opaque;
}

uLong ZCALLBACK ReadStream(voidpf, voidpf stream, void* buffer, uLong size)
{
	ZipStream& zip = StreamOf(stream);
	if (size >= ZipStream::kDirectReadSize)
	{
		size_t count = zip.device->ReadBulk(zip.bulkHandle, zip.base + zip.position, buffer, size);
		if (count == Device::InvalidSize)
		{
			return 0;
		}
		zip.position += count;
		return static_cast<uLong>(count);
	}

	bool inWindow = zip.window && zip.position >= zip.windowStart &&
	                zip.position + size <= zip.windowStart + zip.windowLength;
	if (!inWindow)
	{
		if (!zip.window)
		{
			zip.window = std::make_unique<uint8_t[]>(ZipStream::kWindowSize);
		}
		// A read just before the window continues a backward scan.
		bool backwards = zip.windowLength > 0 && zip.position < zip.windowStart &&
		                 zip.position + size >= zip.windowStart;
		uint64_t start = zip.position;
		if (backwards)
		{
			uint64_t end = zip.position + size;
			start = end > ZipStream::kWindowSize ? end - ZipStream::kWindowSize : 0;
		}
		size_t count = zip.device->ReadBulk(zip.bulkHandle, zip.base + start, zip.window.get(), ZipStream::kWindowSize);
		zip.windowStart = start;
		zip.windowLength = count == Device::InvalidSize ? 0 : count;
		if (zip.position < zip.windowStart || zip.position > zip.windowStart + zip.windowLength)
		{
			return 0;
		}
	}
	size_t available = static_cast<size_t>(zip.windowStart + zip.windowLength - zip.position);
	size_t count = std::min<size_t>(size, available);
	std::memcpy(buffer, zip.window.get() + (zip.position - zip.windowStart), count);
	zip.position += count;
	return static_cast<uLong>(count);
}

uLong ZCALLBACK WriteStream(voidpf, voidpf, const void*, uLong)
{
	return 0;
}

ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf stream)
{
	ZipStream& zip = StreamOf(stream);
	return zip.device ? zip.position : static_cast<ZPOS64_T>(-1);
}

long ZCALLBACK SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
	ZipStream& zip = StreamOf(stream);
	if (!zip.device)
	{
		return -1;
	}
	switch (origin)
	{
		case ZLIB_FILEFUNC_SEEK_SET:
			zip.position = offset;
			return 0;
		case ZLIB_FILEFUNC_SEEK_CUR:
			zip.position += offset;
			return 0;
		case ZLIB_FILEFUNC_SEEK_END:
		{
			size_t length = zip.device->GetLength(zip.handle);
			if (length == Device::InvalidSize || offset > length)
			{
				return -1;
			}
			zip.position = length - offset;
			return 0;
		}
		default:
			return -1;
	}
}

int ZCALLBACK CloseStream(voidpf, voidpf)
{
	return 0;
}

int ZCALLBACK ErrorStream(voidpf, voidpf)
{
	return 42;
}
}

ZipReader OpenZipReader(ZipStream& stream)
{
	zlib_filefunc64_def functions{};
	functions.zopen64_file = OpenStream;
	functions.zread_file = ReadStream;
	functions.zwrite_file = WriteStream;
	functions.ztell64_file = TellStream;
	functions.zseek64_file = SeekStream;
	functions.zclose_file = CloseStream;
	functions.zerror_file = ErrorStream;
	functions.opaque = &stream;
	return ZipReader(unzOpen2_64("", &functions));
}
}
