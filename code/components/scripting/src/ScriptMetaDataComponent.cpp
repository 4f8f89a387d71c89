#include "ScriptMetaDataComponent.h"

#include "Resource.h"
#include "ResourceMetaDataComponent.h"

#include <iterator>

namespace ky
{
namespace
{
std::string TextOrEmpty(const char* text)
{
	return text ? std::string(text) : std::string();
}

result_t AnswerVersion(const std::optional<bool>& answer, bool* result)
{
	if (!answer)
	{
		return KY_E_INVALIDARG;
	}
	*result = *answer;
	return KY_S_OK;
}
}

result_t ScriptMetaDataComponent::GetResourceName(char** resourceName)
{
	*resourceName = const_cast<char*>(m_resource->GetName().c_str());
	return KY_S_OK;
}

result_t ScriptMetaDataComponent::GetNumResourceMetaData(char* fieldName, int32_t* numFields)
{
	auto metaData = m_resource->GetComponent<ResourceMetaDataComponent>();
	auto entries = metaData->GetEntries(TextOrEmpty(fieldName));
	*numFields = static_cast<int32_t>(std::distance(entries.begin(), entries.end()));
	return KY_S_OK;
}

result_t ScriptMetaDataComponent::GetResourceMetaData(char* fieldName, int32_t fieldIndex, char** fieldValue)
{
	auto metaData = m_resource->GetComponent<ResourceMetaDataComponent>();
	int32_t position = 0;
	for (const auto& entry : metaData->GetEntries(TextOrEmpty(fieldName)))
	{
		if (position == fieldIndex)
		{
			*fieldValue = const_cast<char*>(entry.second.c_str());
			return KY_S_OK;
		}
		++position;
	}
	return KY_E_NOT_FOUND;
}

result_t ScriptMetaDataComponent::IsManifestVersionBetween(const guid_t& lowerBound, const guid_t& upperBound,
                                                           bool* result)
{
	auto metaData = m_resource->GetComponent<ResourceMetaDataComponent>();
	return AnswerVersion(metaData->IsManifestVersionBetween(lowerBound, upperBound), result);
}

result_t ScriptMetaDataComponent::IsManifestVersionV2Between(char* lowerBound, char* upperBound, bool* result)
{
	auto metaData = m_resource->GetComponent<ResourceMetaDataComponent>();
	return AnswerVersion(metaData->IsManifestVersionBetween(TextOrEmpty(lowerBound), TextOrEmpty(upperBound)), result);
}
}
