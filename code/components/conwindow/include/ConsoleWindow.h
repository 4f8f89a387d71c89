#pragma once

// The console window library's exports. The window host (ZadUridSv) is an
// SDL2 window with an OpenGL 3 context drawn with Dear ImGui; at most one
// exists at a time, and it is constructed, run and destroyed on one thread
// (the window thread), which alone touches the ImGui context. The consoles
// whose lines it shows live for the process and collect every printed line
// whether a window exists or not.

#include "KyExport.h"
#include "fwEvent.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace console
{
class Context;
}

namespace ServerConsoleHost
{
class ZadUridSvImpl;

class KY_EXPORT ZadUridSv
{
public:
	// Creates the window, the GL context and the ImGui context. When SDL or
	// the GL context cannot be set up the host stays uninitialised: no window
	// is shown and Run returns at once.
	ZadUridSv();
	virtual ~ZadUridSv();
	ZadUridSv(const ZadUridSv&) = delete;
	ZadUridSv& operator=(const ZadUridSv&) = delete;

	// The SDL_Window*, or null when SDL could not start.
	void* GetPlatformWindowHandle();

	// The frame loop: returns when the window was closed or the callback,
	// called once per frame after the frame began, returned false.
	void Run(std::function<bool()>&& callback);

private:
	std::unique_ptr<ZadUridSvImpl> m_impl;
};
}

namespace ZadUrid
{
// Raised once per frame on the window thread, inside the ImGui frame, after
// the menu bar and the full console were drawn.
KY_EXPORT extern fwEvent<> OnDrawGui;

// Handlers may connect; this library never raises it.
KY_EXPORT extern fwEvent<bool*> OnShouldDrawGui;

// Any thread. Channel "no_console" is ignored.
KY_EXPORT void Print(const std::string& channel, const std::string& text);

// True once any host created its GL context; never false again.
KY_EXPORT bool IsConsoleOpen();

// Stored, never read.
KY_EXPORT void SetCursorMode(bool enabled);
}

// When set, the window consoles and the developer menu run commands in this
// context and completion lists its commands; otherwise the default context.
// Written by the server GUI on the thread that creates an instance, read on
// the window thread and the command thread.
KY_EXPORT extern std::atomic<console::Context*> g_customConsoleContext;

// Runs the command lines typed into the consoles since the last call, on the
// calling thread, as the principal "system.console".
KY_EXPORT void RunConsoleGameFrame();
