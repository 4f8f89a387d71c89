#include "scripting/StateBackup.h"

#include "clients/BanFileText.h"
#include "clients/BanFiles.h"
#include "clients/BanList.h"
#include "clients/Bans.h"
#include "scripting/KvpService.h"

#include "ServerInstanceBase.h"

#include "InitFunction.h"
#include "console/Console.h"
#include "console/ConsoleContext.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ky
{
namespace
{
constexpr const char* kChannel = "backup";
namespace fs = std::filesystem;

bool IsMissingOrEmptyFolder(const fs::path& path)
{
	std::error_code error;
	auto status = fs::symlink_status(path, error);
	if (status.type() == fs::file_type::not_found)
	{
		return true;
	}
	return status.type() == fs::file_type::directory && fs::is_empty(path, error) && !error;
}

// Flushes every file below the folder, and the folders themselves, to the
// disk, so that the rename that names the backup never names a copy that a
// power cut could leave half written.
std::string SyncTree(const fs::path& root)
{
	std::error_code error;
	std::vector<fs::path> paths{root};
	for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
	{
		paths.push_back(it->path());
	}
	if (error)
	{
		return "could not read " + root.string() + ": " + error.message();
	}
	for (const fs::path& path : paths)
	{
		int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
		if (fd < 0 || fsync(fd) != 0)
		{
			std::string why = "could not flush " + path.string() + " to the disk: " + std::strerror(errno);
			if (fd >= 0)
			{
				close(fd);
			}
			return why;
		}
		close(fd);
	}
	return {};
}

// Puts the checkpoint at `to`: a rename on one file system, a copy across
// two (the checkpoint then goes).
std::string MoveCheckpoint(const fs::path& from, const fs::path& to)
{
	std::error_code error;
	fs::rename(from, to, error);
	if (!error)
	{
		return {};
	}
	if (error != std::errc::cross_device_link)
	{
		return "could not move " + from.string() + " to " + to.string() + ": " + error.message();
	}
	fs::copy(from, to, fs::copy_options::recursive, error);
	if (error)
	{
		return "could not copy " + from.string() + " to " + to.string() + ": " + error.message();
	}
	fs::remove_all(from, error);
	return {};
}

// Lays the backup out in `part`, then names it `target`. Empty, or what
// failed; a failure leaves neither `part` nor the checkpoint behind.
std::string WriteBackup(const fs::path& checkpoint, const fs::path& part, const fs::path& target,
                        const std::optional<BanList::Snapshot>& bans)
{
	std::error_code error;
	auto fail = [&](std::string why) {
		fs::remove_all(part, error);
		fs::remove_all(checkpoint, error);
		return why;
	};
	fs::create_directories(target.parent_path(), error);
	fs::remove_all(part, error);
	// The stored values may hold what players would rather keep to
	// themselves: the backup is its owner's alone.
	if (mkdir(part.c_str(), 0700) != 0)
	{
		return fail("could not make " + part.string() + ": " + std::strerror(errno));
	}
	if (std::string why = MoveCheckpoint(checkpoint, part / "db"); !why.empty())
	{
		return fail(why);
	}
	if (bans)
	{
		if (std::string why = ReplaceFileDurably((part / "bans.json").string(), BanFileText(bans->bans, bans->nextId),
		                                         0644);
		    !why.empty())
		{
			return fail(why);
		}
	}
	if (std::string why = SyncTree(part); !why.empty())
	{
		return fail(why);
	}
	// An empty folder of that name is replaced; anything else stays.
	fs::rename(part, target, error);
	if (error)
	{
		return fail("could not rename " + part.string() + " to " + target.string() + ": " + error.message());
	}
	return SyncFolderOf(target.string());
}
}

StateBackup::StateBackup(ServerInstanceBase* instance)
    : m_instance(instance),
      m_command(std::make_unique<ConsoleCommand>(instance->GetComponent<console::Context>().GetRef(), "backup",
                                                 [this](const std::string& folder) { Start(folder); }))
{
}

StateBackup::~StateBackup() = default;

void StateBackup::Start(const std::string& folder)
{
	std::error_code error;
	std::string root = m_instance->GetRootPath().empty() ? "." : m_instance->GetRootPath();
	fs::path target = fs::absolute(fs::path(root) / folder, error).lexically_normal();
	if (folder.empty() || target.filename().empty())
	{
		console::PrintError(kChannel, "backup takes the folder to write the backup to, such as backups/monday.\n");
		return;
	}
	if (!IsMissingOrEmptyFolder(target))
	{
		console::PrintError(kChannel, "Could not back up to %s: something is there already; name a new folder.\n",
		                    target.string());
		return;
	}
	if (m_busy.exchange(true))
	{
		console::PrintError(kChannel, "Could not back up to %s: a backup is being written; try again when it is done.\n",
		                    target.string());
		return;
	}

	KvpService* service = GetServerKvpService();
	std::string storePath;
	if (service)
	{
		service->WithStore([&storePath](KvpStore& store) { storePath = store.GetPath(); });
	}
	std::string why = "the key-value store is not open";
	fs::path checkpoint = storePath + ".backup-" + std::to_string(getpid()) + "-" + std::to_string(++m_taken);
	fs::remove_all(checkpoint, error);
	if (storePath.empty() || !service->Checkpoint(checkpoint.string(), &why))
	{
		fs::remove_all(checkpoint, error);
		m_busy = false;
		console::PrintError(kChannel, "Could not back up to %s: the stored values cannot be copied: %s.\n",
		                    target.string(), why);
		return;
	}
	std::optional<BanList::Snapshot> bans;
	if (BanList* list = BansOf(m_instance))
	{
		bans = list->TakeSnapshot(BanClockNow());
	}
	console::Printf(kChannel, "Backing up to %s the stored values and %d bans as they are now.\n", target.string(),
	                bans ? static_cast<int>(bans->bans.size()) : 0);

	fs::path part = target.string() + ".part-" + std::to_string(getpid());
	m_worker.Start([this, checkpoint, part, target, bans = std::move(bans)] {
		std::string failed = WriteBackup(checkpoint, part, target, bans);
		if (failed.empty())
		{
			console::Printf(kChannel, "Backup written to %s: the stored values in db/%s.\n", target.string(),
			                bans ? " and the ban list in bans.json" : "");
		}
		else
		{
			console::PrintError(kChannel, "Could not back up to %s: %s.\n", target.string(), failed);
		}
		m_busy = false;
	});
}

namespace
{
// The command of the most recent server instance; replacing it waits for
// a backup still being written.
std::unique_ptr<StateBackup>& Current()
{
	static std::unique_ptr<StateBackup> current;
	return current;
}

// After the store and the ban list are there.
InitFunction g_stateBackup([] {
	ServerInstanceBase::OnServerCreate.Connect(
	    [](ServerInstanceBase* instance) { Current() = std::make_unique<StateBackup>(instance); }, 1000);
});
}
}
