#pragma once

// Component libraries for a test process: found in QUOVAN_BIN_DIR (the
// build's bin/), initialised once in the order given, as the component
// loader does, with the installed system folder mounted as ostra:/. A test
// that includes this links the vfs component and the dl library.

#include "ComponentLibrary.h"
#include "RelativeDevice.h"
#include "VFSManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

inline std::string TestBinDirectory()
{
	const char* bin = std::getenv("QUOVAN_BIN_DIR");
	return bin ? bin : ".";
}

inline void MountTestSystemFolder(const std::string& folder)
{
	vfs::Unmount("ostra:/");
	vfs::Mount(fwRefContainer<vfs::Device>(new vfs::RelativeDevice(folder)), "ostra:/");
}

class ComponentLibraries : public ::testing::Environment
{
public:
	explicit ComponentLibraries(std::vector<std::string> libraries) : m_libraries(std::move(libraries)) {}

	void SetUp() override
	{
		for (const std::string& name : m_libraries)
		{
			auto component = InitializeComponentLibrary(TestBinDirectory() + "/" + name);
			ASSERT_TRUE(component.has_value()) << component.error();
			m_components.push_back(*component);
		}
		MountTestSystemFolder(TestBinDirectory() + "/ostra/");
	}

private:
	std::vector<std::string> m_libraries;
	// Kept for the process: the libraries stay initialised.
	std::vector<fwRefContainer<Component>> m_components;
};
