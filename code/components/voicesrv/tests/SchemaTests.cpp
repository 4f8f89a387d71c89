// Every message and field of our schema against the published Mumble
// schema, as the npm protocol package generated it: same full names, field
// numbers, types and repetition. Only fields the published schema renamed
// since carry another name there.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace ky
{
namespace
{
struct PublishedField
{
	std::string name;
	int type; // the descriptor's type numbers
	bool repeated;
	bool unpacked;
};

using PublishedSchema = std::map<std::string, std::map<int, PublishedField>>;

// Our name → the package's, where the published schema renamed a field.
const std::map<std::string, std::string> kRenamedFields = {
	{"MumbleProto.Version.version", "version_v1"},
};

std::string ReadFile(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	std::stringstream text;
	text << file.rdbuf();
	return text.str();
}

// Reads the field tables the package's generated code passes to each
// message type's constructor.
PublishedSchema ReadPublishedSchema(const std::string& source)
{
	PublishedSchema schema;
	std::regex typeStart(R"re(super\("(MumbleProto\.[A-Za-z_.]+)", \[)re");
	std::regex field(R"re(\{ no: (\d+), name: "([a-z_A-Z0-9]+)", kind: "(scalar|enum|message)"(, repeat: (\d) /\*[A-Za-z.]+\*/)?(, opt: true)?, T: ([^}]*)\})re");
	for (auto it = std::sregex_iterator(source.begin(), source.end(), typeStart); it != std::sregex_iterator(); ++it)
	{
		size_t begin = size_t(it->position() + it->length());
		size_t end = source.find("]);", begin);
		std::string table = source.substr(begin, end - begin);
		auto& fields = schema[(*it)[1]];
		for (auto f = std::sregex_iterator(table.begin(), table.end(), field); f != std::sregex_iterator(); ++f)
		{
			std::string kind = (*f)[3];
			int type = kind == "message" ? google::protobuf::FieldDescriptorProto::TYPE_MESSAGE
			           : kind == "enum"  ? google::protobuf::FieldDescriptorProto::TYPE_ENUM
			                             : std::atoi((*f)[7].str().c_str());
			// Repetition 2 is the unpacked form, which proto2 writes too.
			fields[std::atoi((*f)[1].str().c_str())] = {(*f)[2], type, (*f)[4].matched, (*f)[5].str() == "2"};
		}
	}
	return schema;
}

void CompareMessage(const google::protobuf::DescriptorProto& message, const std::string& scope,
                    const PublishedSchema& published)
{
	std::string fullName = scope + "." + message.name();
	auto it = published.find(fullName);
	ASSERT_NE(it, published.end()) << fullName;
	for (const auto& field : message.field())
	{
		std::string fieldName = fullName + "." + field.name();
		auto publishedField = it->second.find(field.number());
		ASSERT_NE(publishedField, it->second.end()) << fieldName;
		auto renamed = kRenamedFields.find(fieldName);
		EXPECT_EQ(publishedField->second.name, renamed == kRenamedFields.end() ? field.name() : renamed->second)
		    << fieldName;
		EXPECT_EQ(publishedField->second.type, int(field.type())) << fieldName;
		bool repeated = field.label() == google::protobuf::FieldDescriptorProto::LABEL_REPEATED;
		EXPECT_EQ(publishedField->second.repeated, repeated) << fieldName;
		EXPECT_EQ(publishedField->second.unpacked, repeated && !field.options().packed()) << fieldName;
	}
	for (const auto& nested : message.nested_type())
	{
		CompareMessage(nested, fullName, published);
	}
}

TEST(MumbleSchema, MatchesThePublishedSchema)
{
	const char* package = std::getenv("VOICE_PROTOCOL_PACKAGE");
	ASSERT_NE(package, nullptr);
	auto published = ReadPublishedSchema(ReadFile(package));
	ASSERT_GT(published.size(), 20u) << package;

	google::protobuf::FileDescriptorSet set;
	ASSERT_TRUE(set.ParseFromString(ReadFile(VOICE_DESCRIPTOR_SET)));
	ASSERT_EQ(set.file_size(), 1);
	const auto& file = set.file(0);
	EXPECT_EQ(file.package(), "MumbleProto");
	EXPECT_EQ(file.syntax(), "");
	ASSERT_GE(file.message_type_size(), 20);
	for (const auto& message : file.message_type())
	{
		CompareMessage(message, "MumbleProto", published);
	}
}
}
}
