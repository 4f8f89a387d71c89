#pragma once

// The tree mutex: plain and non-recursive, and a thread that takes it a
// second time (a visitor calling back into its own tree) gets an exception
// instead of a deadlock.

#include <pthread.h>

#include <cerrno>
#include <system_error>

namespace ky::sync
{
class TreeMutex
{
public:
	TreeMutex()
	{
		pthread_mutexattr_t attributes;
		pthread_mutexattr_init(&attributes);
		pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
		pthread_mutex_init(&m_mutex, &attributes);
		pthread_mutexattr_destroy(&attributes);
	}

	~TreeMutex()
	{
		pthread_mutex_destroy(&m_mutex);
	}

	TreeMutex(const TreeMutex&) = delete;
	TreeMutex& operator=(const TreeMutex&) = delete;

	void lock()
	{
		if (int error = pthread_mutex_lock(&m_mutex); error != 0)
		{
			throw std::system_error(error, std::generic_category(), "sync tree lock");
		}
	}

	void unlock()
	{
		pthread_mutex_unlock(&m_mutex);
	}

private:
	pthread_mutex_t m_mutex;
};
}
