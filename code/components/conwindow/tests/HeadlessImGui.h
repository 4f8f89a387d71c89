#pragma once

// An ImGui context without a window: a display size, the built-in font and
// one frame at a time, so drawing code runs as it does in the window.

#include <imgui.h>

#include <functional>

namespace conwindow::testing
{
class HeadlessImGui
{
public:
	HeadlessImGui()
	{
		m_context = ImGui::CreateContext();
		ImGuiIO& io = ImGui::GetIO();
		io.IniFilename = nullptr;
		io.DisplaySize = ImVec2(1280, 800);
		io.DeltaTime = 1.0f / 60.0f;
		io.Fonts->AddFontDefault();
		unsigned char* pixels = nullptr;
		int width = 0;
		int height = 0;
		io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
	}

	~HeadlessImGui() { ImGui::DestroyContext(m_context); }

	HeadlessImGui(const HeadlessImGui&) = delete;
	HeadlessImGui& operator=(const HeadlessImGui&) = delete;

	void Frame(const std::function<void()>& draw)
	{
		ImGui::NewFrame();
		draw();
		ImGui::Render();
	}

private:
	ImGuiContext* m_context;
};
}
