#include "ElfManifest.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace
{
bool ReadAt(std::ifstream& file, uint64_t offset, void* out, size_t size)
{
	file.seekg(static_cast<std::streamoff>(offset));
	file.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
	return file.good();
}
}

std::expected<std::string, std::string> ReadElfSection(const std::string& path, const std::string& sectionName)
{
	std::ifstream file(path, std::ios::binary);
	if (!file)
	{
		return std::unexpected(std::string(std::strerror(errno)));
	}

	file.seekg(0, std::ios::end);
	const uint64_t fileSize = static_cast<uint64_t>(file.tellg());

	Elf64_Ehdr header{};
	if (!ReadAt(file, 0, &header, sizeof(header)) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
	    header.e_ident[EI_CLASS] != ELFCLASS64)
	{
		return std::unexpected(std::string("not a 64-bit ELF file"));
	}
	if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum ||
	    header.e_shoff > fileSize || header.e_shnum > (fileSize - header.e_shoff) / sizeof(Elf64_Shdr))
	{
		return std::unexpected(std::string("malformed section table"));
	}

	std::vector<Elf64_Shdr> sections(header.e_shnum);
	if (!ReadAt(file, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr)))
	{
		return std::unexpected(std::string("truncated section table"));
	}

	const Elf64_Shdr& names = sections[header.e_shstrndx];
	if (names.sh_offset > fileSize || names.sh_size > fileSize - names.sh_offset)
	{
		return std::unexpected(std::string("malformed section names"));
	}
	std::string nameTable(names.sh_size, '\0');
	if (!ReadAt(file, names.sh_offset, nameTable.data(), nameTable.size()))
	{
		return std::unexpected(std::string("truncated section names"));
	}

	for (const auto& section : sections)
	{
		if (section.sh_name >= nameTable.size() || std::strcmp(nameTable.c_str() + section.sh_name, sectionName.c_str()) != 0)
		{
			continue;
		}
		if (section.sh_type == SHT_NOBITS || section.sh_offset > fileSize || section.sh_size > fileSize - section.sh_offset)
		{
			return std::unexpected(std::string("malformed section"));
		}
		std::string content(section.sh_size, '\0');
		if (!ReadAt(file, section.sh_offset, content.data(), content.size()))
		{
			return std::unexpected(std::string("truncated section"));
		}
		return content;
	}
	return std::unexpected(std::string());
}
