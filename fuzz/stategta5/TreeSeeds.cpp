// Writes seed inputs for the tree fuzzers: clone bodies as a client sends
// them, written by the tests' own tree model (TreeModel, Rdr3Shapes,
// Rdr3Bodies), so a short run starts from bodies that reach every node
// instead of from a few bytes.
//   stategta5_tree_seeds gta5 <entity type> <folder>
//   stategta5_tree_seeds rdr3 <folder>
// Each seed is a creation body, a sync body and a sync body with the script
// flag, in the fuzzers' input form: a gta5 input is one byte whose low
// nibble puts the end of the creation body at eight sixteenths of the rest,
// then the bodies; an rdr3 input is the entity type first, then the same.

#include "core/GameModeFlags.h"
#include "Rdr3Bodies.h"
#include "Rdr3Shapes.h"
#include "TreeModel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using sync_test::Bits;
using sync_test::Model;

// Node bodies of a given length, distinct per leaf: long enough to hold
// every field of the widest node when `bits` is large, and cut short when
// it is small, so both the full and the truncated reads are seeded.
Bits Filler(int leaf, int bits)
{
	Bits out;
	uint32_t state = uint32_t(leaf) * 2654435761u + uint32_t(bits);
	for (int i = 0; i < bits; ++i)
	{
		state = state * 1103515245u + 12345u;
		out.b(((state >> 16) & 1) != 0);
	}
	return out;
}

std::vector<uint8_t> Bodies(const Model& model, int bits, bool everyOther)
{
	std::vector<Bits> fillers;
	auto payload = [&](const std::string&, int leaf) -> const Bits* {
		if (everyOther && leaf % 2 == 1)
		{
			return nullptr;
		}
		if (fillers.size() <= size_t(leaf))
		{
			fillers.resize(size_t(leaf) + 1);
		}
		fillers[size_t(leaf)] = Filler(leaf, bits);
		return &fillers[size_t(leaf)];
	};
	std::vector<uint8_t> creation = model.ClientBody(1, 0, payload).bytes();
	std::vector<uint8_t> sync = model.ClientBody(2, 0, payload).bytes();
	std::vector<uint8_t> scripted = model.ClientBody(2, 1, payload).bytes();

	// The split byte puts the creation body's end at half of the rest and
	// the two sync bodies each in a half of what follows; the bodies are
	// padded with zero bytes, which a parse never reaches, to fit.
	size_t half = std::max({ creation.size(), sync.size() * 2, scripted.size() * 2 });
	half += half % 2;
	creation.resize(half);
	sync.resize(half / 2);
	scripted.resize(half / 2);
	std::vector<uint8_t> out{ 0x08 };
	out.insert(out.end(), creation.begin(), creation.end());
	out.insert(out.end(), sync.begin(), sync.end());
	out.insert(out.end(), scripted.begin(), scripted.end());
	return out;
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
	std::ofstream out(path, std::ios::binary);
	out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
	if (!out)
	{
		std::fprintf(stderr, "cannot write %s\n", path.c_str());
		std::exit(1);
	}
}

constexpr int kFillerBits[] = { 8, 96, 400 };

void WriteSeeds(const Model& model, const std::string& prefix, std::vector<uint8_t> lead)
{
	for (int bits : kFillerBits)
	{
		for (bool everyOther : { false, true })
		{
			std::vector<uint8_t> seed = lead;
			std::vector<uint8_t> bodies = Bodies(model, bits, everyOther);
			seed.insert(seed.end(), bodies.begin(), bodies.end());
			Write(prefix + "-" + std::to_string(bits) + (everyOther ? "-half" : "-all"), seed);
		}
	}
}
}

int main(int argc, char** argv)
{
	if (argc == 4 && std::strcmp(argv[1], "gta5") == 0)
	{
		ky::SetEnforcedGameBuild("3258");
		int type = std::atoi(argv[2]);
		WriteSeeds(Model(type), std::string(argv[3]) + "/model", {});
		return 0;
	}
	if (argc == 3 && std::strcmp(argv[1], "rdr3") == 0)
	{
		ky::SetEnforcedGameBuild("1491");
		for (int type = 0; type < 30; ++type)
		{
			std::string prefix = std::string(argv[2]) + "/type" + std::to_string(type);
			Model model(sync_test::Rdr3TreeShape(type), true);
			WriteSeeds(model, prefix, { uint8_t(type) });
			// A placed entity: the creation body empty, the sync body the
			// position pair of the tests' engine cases.
			std::vector<uint8_t> placed{ uint8_t(type), 0x00 };
			std::vector<uint8_t> position = sync_test::Rdr3PositionBody(uint32_t(type), 100.5f, -2200.25f, 41.0f);
			placed.insert(placed.end(), position.begin(), position.end());
			placed.insert(placed.end(), position.begin(), position.end());
			Write(prefix + "-placed", placed);
		}
		return 0;
	}
	std::fprintf(stderr, "usage: %s gta5 <entity type> <folder> | rdr3 <folder>\n", argv[0]);
	return 2;
}
