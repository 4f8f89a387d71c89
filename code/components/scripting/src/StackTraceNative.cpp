// FORMAT_STACK_TRACE: the text of the script stack across every runtime on
// the runtime stack, innermost first, one coloured line per frame. Each
// runtime walks its own frames between the boundaries it submitted and
// hands them over as msgpack maps {name, file, sourcefile, line}; a blob of
// frames passed as argument 0 comes first.
//
// Threads: called by runtimes while they hold the runtime lock; the flag
// and the kept text belong to that lock's holder.

#include "BoundedUnpack.h"
#include "InitFunction.h"
#include "ScriptEngine.h"
#include "ScriptRuntimeHandler.h"

#include <fmt/printf.h>

#include <stdexcept>
#include <string>

namespace ky
{
namespace
{
// Set by every call, cleared when the runtime stack empties: a second call
// with a blob inside one script activation formats nothing.
bool g_stackTraceFormatted = false;
// The last trace, kept so the pointer handed to the script stays valid.
std::string g_stackTraceText;

std::string FieldText(const msgpack::object& value)
{
	return value.type == msgpack::type::STR ? value.as<std::string>() : std::string();
}

class StringifyingStackVisitor : public OMClass<StringifyingStackVisitor, IScriptStackWalkVisitor>
{
public:
	result_t SubmitStackFrame(char* frameBlob, uint32_t frameBlobSize) override
	{
		// Frames come from other libraries: nothing may be thrown back at
		// them, so the first malformed frame is kept and thrown later.
		try
		{
			auto handle = UnpackBounded(frameBlob, frameBlobSize);
			const msgpack::object& frame = handle.get();
			if (frame.type != msgpack::type::MAP)
			{
				throw msgpack::type_error();
			}
			std::string name, file, sourceFile;
			int64_t line = 0;
			for (uint32_t i = 0; i < frame.via.map.size; ++i)
			{
				const auto& entry = frame.via.map.ptr[i];
				std::string key = entry.key.as<std::string>();
				if (key == "name")
				{
					name = FieldText(entry.val);
				}
				else if (key == "file")
				{
					file = FieldText(entry.val);
				}
				else if (key == "sourcefile")
				{
					sourceFile = FieldText(entry.val);
				}
				else if (key == "line")
				{
					line = entry.val.as<int64_t>();
				}
			}
			std::string suffix = sourceFile.empty() ? std::string() : " <- " + sourceFile;
			m_text += fmt::sprintf("^3> %s^7 (^5%s^7%s:%d)\n", name, file, suffix, line);
		}
		catch (const std::exception& error)
		{
			if (m_error.empty())
			{
				m_error = error.what();
			}
		}
		return KY_S_OK;
	}

	const std::string& Text() const { return m_text; }
	const std::string& Error() const { return m_error; }

private:
	std::string m_text;
	std::string m_error;
};

void SubmitFrames(StringifyingStackVisitor* visitor, const char* blob, uint32_t length)
{
	auto handle = UnpackBounded(blob, length);
	const msgpack::object& frames = handle.get();
	if (frames.type != msgpack::type::ARRAY)
	{
		return;
	}
	for (uint32_t i = 0; i < frames.via.array.size; ++i)
	{
		msgpack::sbuffer frame;
		msgpack::pack(frame, frames.via.array.ptr[i]);
		visitor->SubmitStackFrame(frame.data(), static_cast<uint32_t>(frame.size()));
	}
}

char* BlobOrNull(const std::optional<std::string>& blob, uint32_t* length)
{
	*length = blob ? static_cast<uint32_t>(blob->size()) : 0;
	return blob ? const_cast<char*>(blob->data()) : nullptr;
}

void FormatStackTrace(ScriptContext& context)
{
	const char* blob = context.GetArgument<const char*>(0);
	std::string_view frames = context.GetBytes(0, context.GetArgument<uint32_t>(1));
	if (g_stackTraceFormatted && blob)
	{
		context.SetResult<const char*>(nullptr);
		return;
	}
	g_stackTraceFormatted = true;

	auto visitor = MakeNew<StringifyingStackVisitor, IScriptStackWalkVisitor>();
	auto* stringifier = static_cast<StringifyingStackVisitor*>(visitor.GetRef());
	if (blob)
	{
		SubmitFrames(stringifier, frames.data(), static_cast<uint32_t>(frames.size()));
	}

	scripting::ForEachPushedRuntime([&](IScriptRuntime* runtime, const RuntimeBoundary& boundary) {
		OMPtr<IScriptStackWalkingRuntime> walker;
		if (KY_FAILED(OMPtr<IScriptRuntime>(runtime).As(&walker)))
		{
			return;
		}
		uint32_t endLength = 0;
		uint32_t startLength = 0;
		char* end = BlobOrNull(boundary.end, &endLength);
		char* start = BlobOrNull(boundary.start, &startLength);
		walker->WalkStack(end, endLength, start, startLength, visitor.GetRef());
	});

	if (!stringifier->Error().empty())
	{
		throw std::runtime_error(stringifier->Error());
	}
	g_stackTraceText = stringifier->Text();
	context.SetResult(g_stackTraceText.c_str());
}
}

namespace scripting
{
void OnRuntimeStackEmptied()
{
	g_stackTraceFormatted = false;
}
}

static InitFunction initFunction([] {
	ScriptEngine::RegisterNativeHandler("FORMAT_STACK_TRACE", &FormatStackTrace);
});
}
