#pragma once

// SCAN_RESOURCE_ROOT (root folder, callback reference): scans the folder for
// resources on a worker thread of its own, with the server's scanner and a
// private resource manager that is thrown away afterwards, and calls the
// callback once with a msgpack report. The callback's reference is held for
// the scan and released exactly once, after the callback, on the worker.

#include "ResourceManager.h"
#include "resources/ServerResourceList.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ky
{
struct ScanRootResource
{
	std::string path;
	std::map<std::string, std::vector<std::string>> metadata;
};

struct ScanRootMessage
{
	std::string type;
	std::string resource;
	std::string identifier;
	std::vector<std::string> args;
	std::string message;
};

struct ScanRootResult
{
	int32_t newResources = 0;
	int32_t updatedResources = 0;
	int32_t reloadedResources = 0;
	// Ordered by the names' bytes.
	std::map<std::string, ScanRootResource> resources;
	std::vector<ScanRootMessage> messages;
};

// The argument list the callback receives: an array holding the report.
std::string EncodeScanReport(const ScanRootResult& result);

// The lexical normal form with "/" alone; an empty path stays empty.
std::string NormaliseResourcePath(const std::string& path);

// Walks the root with a private manager and fills the scanner's result.
using ResourceRootScanner = std::function<void(const std::string& rootPath, resources::ScanResult* result)>;

void ScanWithPrivateManager(const std::string& rootPath, resources::ScanResult* result);

// The native's body, with the scanner to use (tests give their own).
void StartResourceRootScan(const char* rootPath, const char* callback, ResourceRootScanner scanner);

// The monitor's tick calls this after each tick: reports are delivered just
// after a tick, so the next one does not wait for a report's decode.
void NoteMonitorTickEnded();
// The same with the tick's end given: tests place it in the past to stand
// for a worker that the machine wakes late.
void NoteMonitorTickEndedAt(std::chrono::steady_clock::time_point when);

void RegisterScanResourceRootNative();
}
