// The entity natives whose rdr3 form differs from the common row of the
// same name. The rows go here: entity_readers::ReaderRow rows, each
// registered in place of the common row it names.

#include "EntityReaders.h"
#include "GameTraits.h"

namespace ky
{
std::span<const entity_readers::ReaderRow> game::Rdr3NativeDifferences()
{
	return {};
}
}
