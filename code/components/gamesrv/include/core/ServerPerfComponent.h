#pragma once

// ky::ServerPerfComponent: a server instance's metrics, served as
// Prometheus text at /perf/. Components add families: a histogram with a
// name, a help text and fixed bucket bounds, and one series per label value;
// or a counter or gauge whose values are read at each scrape.
//
// Threads: families and series are added under the component's mutex from
// any thread; a series is observed lock-free from the thread that owns it
// (a loop's tick); the text is written on the HTTP thread while observations
// go on, so a scrape may see a bucket one observation ahead of the sum.

#include "KyExport.h"
#include "Registry.h"
#include "fwRefCountable.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ky
{
class KY_EXPORT HistogramSeries
{
public:
	HistogramSeries(std::string labelName, std::string labelValue, const std::vector<double>& bounds);

	// Any thread, no lock and no allocation.
	void Observe(double value);

	// Appends the series' bucket, sum and count lines.
	void Write(const std::string& family, std::string* out) const;

	const std::string& GetLabelValue() const { return m_labelValue; }

private:
	std::string m_labelName;
	std::string m_labelValue;
	const std::vector<double>& m_bounds;
	// One slot per bound plus the +Inf slot, each counting only its own
	// range; the text accumulates them.
	std::unique_ptr<std::atomic<uint64_t>[]> m_buckets;
	std::atomic<double> m_sum{0.0};
};

class KY_EXPORT HistogramFamily
{
public:
	HistogramFamily(std::string name, std::string help, std::vector<double> bounds);

	// The series of that label value, created on first use; the reference
	// stays valid for the component's life.
	HistogramSeries& Add(const std::string& labelName, const std::string& labelValue);

	void Write(std::string* out) const;

	const std::string& GetName() const { return m_name; }

private:
	std::string m_name;
	std::string m_help;
	std::vector<double> m_bounds;
	// Guards m_series; held only to add or to write, never to observe.
	mutable std::mutex m_mutex;
	std::deque<HistogramSeries> m_series;
};

// A value of a sampled family: its label's value (empty for a family
// without a label) and the value itself.
struct MetricSample
{
	std::string labelValue;
	double value;
};

class KY_EXPORT ServerPerfComponent : public fwRefCountable
{
public:
	// The family of that name, created on first use (a later call's help and
	// bounds are ignored).
	HistogramFamily& AddHistogram(const std::string& name, const std::string& help, const std::vector<double>& bounds);

	// A counter whose value is read at each scrape.
	void AddCounter(const std::string& name, const std::string& help, std::function<uint64_t()>&& read);

	// A gauge whose value is read at each scrape.
	void AddGauge(const std::string& name, const std::string& help, std::function<double()>&& read);

	// A counter with one series for each of `labels`, the values of its
	// label, in that order; `read` gives the count of the one at an index,
	// at each scrape.
	void AddLabelledCounter(const std::string& name, const std::string& help, const std::string& labelName,
	                        std::vector<std::string> labels, std::function<uint64_t(size_t)>&& read);

	// The exposition text of every family, in creation order, then of the
	// sampled ones in theirs.
	std::string Serialize() const;

private:
	struct Sampled
	{
		const char* type;
		std::string name;
		std::string help;
		std::string labelName;
		std::function<std::vector<MetricSample>()> read;
	};

	void AddSampled(Sampled sampled);

	// Guards m_families and m_sampled; families are never removed, so
	// references stay. The readers run under it and take no lock of theirs
	// that is held while a family is added.
	mutable std::mutex m_mutex;
	std::deque<HistogramFamily> m_families;
	std::vector<Sampled> m_sampled;
};
}

DECLARE_INSTANCE_TYPE(ky::ServerPerfComponent)
