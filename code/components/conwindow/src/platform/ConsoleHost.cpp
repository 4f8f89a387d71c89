// The console window host on Linux: an SDL2 window with an OpenGL 3
// context, drawn with ImGui's SDL2 and OpenGL3 back ends.
//
// Everything here runs on the window thread: the host is constructed, run
// and destroyed there, and the ImGui context, the GL context and SDL's event
// queue are used only there. At most one host exists at a time.
//
// Pacing: on Mesa's software renderer, and while the window is minimised,
// vertical sync is off and each frame sleeps until 75 ms after the previous
// wake-up (the drawing time is part of the period); otherwise the swap waits
// for vertical sync.

#include "ConsoleWindow.h"

#include "ConsoleHostFonts.h"
#include "ConsoleTable.h"
#include "DeveloperMenu.h"

#include "console/Console.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace
{
constexpr int kWindowX = 100;
constexpr int kWindowY = 100;
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
constexpr int64_t kPacedFrameUs = 75000;
constexpr const char* kProductBanner = "Quovan Server";
// ImGui keeps the pointer: a string of static storage.
constexpr const char* kWindowSettingsFile = "console-window.ini";

std::atomic<bool> g_consoleOpen{false};
std::atomic<bool> g_cursorMode{false};

// The few GL entry points the host calls itself, taken from the context.
struct GlFunctions
{
	using GetString = const unsigned char* (*)(unsigned int);
	using Viewport = void (*)(int, int, int, int);
	using ClearColor = void (*)(float, float, float, float);
	using Clear = void (*)(unsigned int);

	GetString getString = nullptr;
	Viewport viewport = nullptr;
	ClearColor clearColor = nullptr;
	Clear clear = nullptr;

	bool Load()
	{
		getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
		viewport = reinterpret_cast<Viewport>(SDL_GL_GetProcAddress("glViewport"));
		clearColor = reinterpret_cast<ClearColor>(SDL_GL_GetProcAddress("glClearColor"));
		clear = reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear"));
		return getString && viewport && clearColor && clear;
	}
};

constexpr unsigned int kGlRenderer = 0x1F01;
constexpr unsigned int kGlColorBufferBit = 0x4000;

int64_t MonotonicMicroseconds()
{
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Sleeps until the absolute monotonic time; a time already past returns at
// once.
void SleepUntilMicroseconds(int64_t deadlineUs)
{
	timespec deadline{};
	deadline.tv_sec = static_cast<time_t>(deadlineUs / 1000000);
	deadline.tv_nsec = static_cast<long>((deadlineUs % 1000000) * 1000);
	while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
	{
	}
}
}

namespace ServerConsoleHost
{
class ZadUridSvImpl
{
public:
	ZadUridSvImpl();
	~ZadUridSvImpl();

	void Run(std::function<bool()>& callback);

	SDL_Window* GetWindow() const { return m_window; }

private:
	void DrawFrame(std::function<bool()>& callback, bool* keepRunning);
	void Present(int64_t* lastWakeUs);

	bool m_sdlStarted = false;
	SDL_Window* m_window = nullptr;
	SDL_GLContext m_glContext = nullptr;
	GlFunctions m_gl;
	// The GL context, the ImGui context and both back ends are set up.
	bool m_initialised = false;
	bool m_softwareRenderer = false;
	// The window was closed: this host runs no more frames.
	bool m_closed = false;
};

ZadUridSvImpl::ZadUridSvImpl()
{
	// The server handles its own signals.
	SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
	if (SDL_Init(SDL_INIT_VIDEO) != 0)
	{
		static std::atomic<bool> reported{false};
		if (!reported.exchange(true))
		{
			console::PrintError("conwindow", "The console window cannot open: SDL_Init failed: %s\n", SDL_GetError());
		}
		return;
	}
	m_sdlStarted = true;

	SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
	SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

	m_window = SDL_CreateWindow(kProductBanner, kWindowX, kWindowY, kWindowWidth, kWindowHeight,
	                            SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
	if (!m_window)
	{
		console::PrintError("conwindow", "The console window cannot open: %s\n", SDL_GetError());
		return;
	}
	m_glContext = SDL_GL_CreateContext(m_window);
	if (!m_glContext || !m_gl.Load())
	{
		console::PrintError("conwindow", "The console window has no OpenGL 3 context: %s\n", SDL_GetError());
		return;
	}
	SDL_GL_MakeCurrent(m_window, m_glContext);

	const char* renderer = reinterpret_cast<const char*>(m_gl.getString(kGlRenderer));
	m_softwareRenderer = renderer && std::strstr(renderer, "llvmpipe");

	g_consoleOpen = true;
	SDL_ShowWindow(m_window);

	IMGUI_CHECKVERSION();
	ImGui::CreateContext();
	ImGuiIO& io = ImGui::GetIO();
	io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
	// The tool windows keep their placement between runs, in a file in the
	// working folder beside saved-settings.cfg. Docking and windows outside
	// this one need an ImGui newer than Debian's 1.86, so neither is on.
	io.IniFilename = kWindowSettingsFile;
	ImGui::StyleColorsDark();
	conwindow::AddConsoleFonts();

	ImGui_ImplSDL2_InitForOpenGL(m_window, m_glContext);
	ImGui_ImplOpenGL3_Init("#version 150");
	m_initialised = true;
}

ZadUridSvImpl::~ZadUridSvImpl()
{
	if (m_initialised)
	{
		ImGui_ImplOpenGL3_Shutdown();
		ImGui_ImplSDL2_Shutdown();
		ImGui::DestroyContext();
	}
	if (m_glContext)
	{
		SDL_GL_DeleteContext(m_glContext);
	}
	if (m_window)
	{
		SDL_DestroyWindow(m_window);
	}
	if (m_sdlStarted)
	{
		SDL_Event event;
		while (SDL_PollEvent(&event))
		{
		}
		SDL_Quit();
	}
}

void ZadUridSvImpl::Run(std::function<bool()>& callback)
{
	if (!m_initialised)
	{
		return;
	}
	int64_t lastWakeUs = 0;
	while (!m_closed)
	{
		SDL_Event event;
		if (SDL_PollEvent(&event))
		{
			ImGui_ImplSDL2_ProcessEvent(&event);
			bool closing = event.type == SDL_QUIT ||
			               (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
			                event.window.windowID == SDL_GetWindowID(m_window));
			if (closing)
			{
				m_closed = true;
			}
			continue;
		}

		bool keepRunning = true;
		DrawFrame(callback, &keepRunning);
		Present(&lastWakeUs);
		if (!keepRunning)
		{
			return;
		}
	}
}

void ZadUridSvImpl::DrawFrame(std::function<bool()>& callback, bool* keepRunning)
{
	ImGui_ImplOpenGL3_NewFrame();
	ImGui_ImplSDL2_NewFrame();
	ImGui::NewFrame();

	*keepRunning = callback();
	conwindow::GetDeveloperMenu().DrawMenuBar();
	conwindow::DrawFullConsole();
	ZadUrid::OnDrawGui();

	ImGui::Render();
	int width = 0;
	int height = 0;
	SDL_GL_GetDrawableSize(m_window, &width, &height);
	m_gl.viewport(0, 0, width, height);
	m_gl.clearColor(0.0f, 0.0f, 0.0f, 1.0f);
	m_gl.clear(kGlColorBufferBit);
	ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void ZadUridSvImpl::Present(int64_t* lastWakeUs)
{
	bool minimised = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MINIMIZED) != 0;
	if (m_softwareRenderer || minimised)
	{
		SDL_GL_SetSwapInterval(0);
		SDL_GL_SwapWindow(m_window);
		SleepUntilMicroseconds(*lastWakeUs + kPacedFrameUs);
		*lastWakeUs = MonotonicMicroseconds();
		return;
	}
	SDL_GL_SetSwapInterval(1);
	SDL_GL_SwapWindow(m_window);
}

ZadUridSv::ZadUridSv() : m_impl(std::make_unique<ZadUridSvImpl>())
{
}

ZadUridSv::~ZadUridSv() = default;

void* ZadUridSv::GetPlatformWindowHandle()
{
	return m_impl->GetWindow();
}

void ZadUridSv::Run(std::function<bool()>&& callback)
{
	m_impl->Run(callback);
}
}

namespace ZadUrid
{
fwEvent<> OnDrawGui;
fwEvent<bool*> OnShouldDrawGui;

bool IsConsoleOpen()
{
	return g_consoleOpen;
}

void SetCursorMode(bool enabled)
{
	g_cursorMode = enabled;
}
}

std::atomic<console::Context*> g_customConsoleContext{nullptr};
