#pragma once

// The tree lock: taken exclusive by what writes the tree (parse, visit,
// edit) and shared by what only reads it (unparse, the accessors that
// lock), so the task-pool threads of a world tick pass, which all unparse
// the same players' trees, do not queue up on one another. Non-recursive:
// a thread that holds it exclusive and takes it again, either way (a
// visitor calling back into its own tree), gets an exception instead of a
// deadlock.

#include <pthread.h>

#include <system_error>

namespace ky::sync
{
class TreeMutex
{
public:
	TreeMutex()
	{
		pthread_rwlock_init(&m_lock, nullptr);
	}

	~TreeMutex()
	{
		pthread_rwlock_destroy(&m_lock);
	}

	TreeMutex(const TreeMutex&) = delete;
	TreeMutex& operator=(const TreeMutex&) = delete;

	void lock()
	{
		Check(pthread_rwlock_wrlock(&m_lock));
	}

	void unlock()
	{
		pthread_rwlock_unlock(&m_lock);
	}

	void lock_shared()
	{
		Check(pthread_rwlock_rdlock(&m_lock));
	}

	void unlock_shared()
	{
		pthread_rwlock_unlock(&m_lock);
	}

private:
	static void Check(int error)
	{
		if (error != 0)
		{
			throw std::system_error(error, std::generic_category(), "sync tree lock");
		}
	}

	pthread_rwlock_t m_lock;
};
}
