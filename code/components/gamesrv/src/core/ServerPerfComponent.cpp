// The Prometheus text exposition format (version 0.0.4): per family a HELP
// and a TYPE line, then for a histogram each series' cumulative buckets
// ending with le="+Inf", its _sum and its _count. The count is the +Inf
// bucket, so the two always agree within one scrape.

#include "core/ServerPerfComponent.h"

#include <fmt/format.h>

#include <algorithm>

namespace ky
{
namespace
{
// The text format's escapes: backslash and line feed, and in a label value
// the double quote too.
std::string Escape(const std::string& text, bool quotes)
{
	// One pass over the source, so a backslash added here is not escaped again. A backslash
	// followed by the letter n gets its backslash doubled and stays distinct from an escaped line
	// feed.
	std::string out;
	out.reserve(text.size());
	for (char c : text)
	{
		if (c == '\\')
		{
			out += "\\\\";
		}
		else if (c == '\n')
		{
			out += "\\n";
		}
		else if (quotes && c == '"')
		{
			out += "\\\"";
		}
		else
		{
			out += c;
		}
	}
	return out;
}

std::string EscapeLabelValue(const std::string& text)
{
	return Escape(text, true);
}

std::string EscapeHelpText(const std::string& text)
{
	return Escape(text, false);
}
}

// There is one bucket more than there are bounds, for values above the largest: the 14 tick-time
// bounds make 15 buckets.
HistogramSeries::HistogramSeries(std::string labelName, std::string labelValue, const std::vector<double>& bounds)
    : m_labelName(std::move(labelName)),
      m_labelValue(std::move(labelValue)),
      m_bounds(bounds),
      m_buckets(new std::atomic<uint64_t>[bounds.size() + 1])
{
	for (size_t i = 0; i <= bounds.size(); ++i)
	{
		m_buckets[i] = 0;
	}
}

void HistogramSeries::Observe(double value)
{
	// Bounds are inclusive upper limits ("le").
	auto slot = std::lower_bound(m_bounds.begin(), m_bounds.end(), value) - m_bounds.begin();
	// A value counts in one bucket only; Write does the adding up. With bounds 0.005, 0.01 and
	// 0.025, a value of 0.01 goes to slot 1, 0.02 to slot 2 and 3 to slot 3, past the last bound.
	m_buckets[slot].fetch_add(1, std::memory_order_relaxed);
	// No lock joins the two updates, so a scrape may see an observation in the count but not yet
	// in the sum.
	m_sum.fetch_add(value, std::memory_order_relaxed);
}

void HistogramSeries::Write(const std::string& family, std::string* out) const
{
	std::string label = fmt::format("{}=\"{}\"", m_labelName, EscapeLabelValue(m_labelValue));
	uint64_t cumulative = 0;
	for (size_t i = 0; i < m_bounds.size(); ++i)
	{
		// The format wants running totals: bucket counts of 2, 0 and 1 are written as 2, 2 and 3.
		cumulative += m_buckets[i].load(std::memory_order_relaxed);
		fmt::format_to(std::back_inserter(*out), "{}_bucket{{{},le=\"{}\"}} {}\n", family, label, m_bounds[i],
		               cumulative);
	}
	cumulative += m_buckets[m_bounds.size()].load(std::memory_order_relaxed);
	fmt::format_to(std::back_inserter(*out), "{}_bucket{{{},le=\"+Inf\"}} {}\n", family, label, cumulative);
	fmt::format_to(std::back_inserter(*out), "{}_sum{{{}}} {}\n", family, label,
	               m_sum.load(std::memory_order_relaxed));
	fmt::format_to(std::back_inserter(*out), "{}_count{{{}}} {}\n", family, label, cumulative);
}

HistogramFamily::HistogramFamily(std::string name, std::string help, std::vector<double> bounds)
    : m_name(std::move(name)), m_help(std::move(help)), m_bounds(std::move(bounds))
{
	// The binary search in Observe and the running total in Write both need ascending bounds, so
	// they are sorted before a series can exist.
	std::sort(m_bounds.begin(), m_bounds.end());
}

// A matching label value returns the series already there; the label name is not compared. Callers
// keep the address and observe through it without this lock, so m_series must not move its
// elements as it grows.
HistogramSeries& HistogramFamily::Add(const std::string& labelName, const std::string& labelValue)
{
	std::lock_guard lock(m_mutex);
	for (HistogramSeries& series : m_series)
	{
		if (series.GetLabelValue() == labelValue)
		{
			return series;
		}
	}
	return m_series.emplace_back(labelName, labelValue, m_bounds);
}

void HistogramFamily::Write(std::string* out) const
{
	std::lock_guard lock(m_mutex);
	fmt::format_to(std::back_inserter(*out), "# HELP {} {}\n# TYPE {} histogram\n", m_name, EscapeHelpText(m_help),
	               m_name);
	for (const HistogramSeries& series : m_series)
	{
		series.Write(m_name, out);
	}
}

// The server loops each ask for the same family during their own set-up. The first call creates
// it; later ones get it back, and their help and bounds are ignored.
HistogramFamily& ServerPerfComponent::AddHistogram(const std::string& name, const std::string& help,
                                                   const std::vector<double>& bounds)
{
	std::lock_guard lock(m_mutex);
	for (HistogramFamily& family : m_families)
	{
		if (family.GetName() == name)
		{
			return family;
		}
	}
	return m_families.emplace_back(name, help, bounds);
}

std::string ServerPerfComponent::Serialize() const
{
	std::string out;
	// Held for the whole scrape, with each family's lock taken inside it. Code that holds a
	// family's lock must therefore not call into this component.
	std::lock_guard lock(m_mutex);
	for (const HistogramFamily& family : m_families)
	{
		family.Write(&out);
	}
	for (const Sampled& sampled : m_sampled)
	{
		fmt::format_to(std::back_inserter(out), "# HELP {} {}\n# TYPE {} {}\n", sampled.name,
		               EscapeHelpText(sampled.help), sampled.name, sampled.type);
		// The reader runs on the scraping thread while m_sampled is locked and being walked, so it
		// must not add metrics to this component.
		for (const MetricSample& sample : sampled.read())
		{
			if (sampled.labelName.empty())
			{
				fmt::format_to(std::back_inserter(out), "{} {}\n", sampled.name, sample.value);
			}
			else
			{
				fmt::format_to(std::back_inserter(out), "{}{{{}=\"{}\"}} {}\n", sampled.name, sampled.labelName,
				               EscapeLabelValue(sample.labelValue), sample.value);
			}
		}
	}
	return out;
}

void ServerPerfComponent::AddSampled(Sampled sampled)
{
	// Names are not looked up as in AddHistogram, so each one must be registered only once.
	std::lock_guard lock(m_mutex);
	m_sampled.push_back(std::move(sampled));
}

void ServerPerfComponent::AddCounter(const std::string& name, const std::string& help,
                                     std::function<uint64_t()>&& read)
{
	// Nothing is stored here: the count is fetched at each scrape, so whatever read captures must
	// stay valid for as long as the component is scraped. The conversion to double is exact up to
	// 9007199254740992.
	AddSampled({"counter", name, help, "", [read = std::move(read)] {
		            return std::vector<MetricSample>{{"", static_cast<double>(read())}};
	            }});
}

void ServerPerfComponent::AddGauge(const std::string& name, const std::string& help, std::function<double()>&& read)
{
	AddSampled({"gauge", name, help, "", [read = std::move(read)] { return std::vector<MetricSample>{{"", read()}}; }});
}

void ServerPerfComponent::AddLabelledCounter(const std::string& name, const std::string& help,
                                             const std::string& labelName, std::vector<std::string> labels,
                                             std::function<uint64_t(size_t)>&& read)
{
	AddSampled({"counter", name, help, labelName, [labels = std::move(labels), read = std::move(read)] {
		            std::vector<MetricSample> samples;
		            for (size_t i = 0; i < labels.size(); ++i)
		            {
			            // The reader is given the label's position: with labels "in" and "out",
			            // read(0) supplies "in" and read(1) "out".
			            samples.push_back({labels[i], static_cast<double>(read(i))});
		            }
		            return samples;
	            }});
}
}
