#pragma once

// The words tree shapes are written in: a group is Group<inclusion,
// presence, script gate, members...>; GroupOf takes its members from several
// lists, some of them empty, and Repeat is a list of one node n times.

#include "stateengine/src/sync/SyncTree.h"

#include <cstddef>

namespace ky::sync
{
template<typename... Members>
struct NodeList
{
};

template<typename... Lists>
struct Concat;

template<typename... A>
struct Concat<NodeList<A...>>
{
	using type = NodeList<A...>;
};

template<typename... A, typename... B, typename... Rest>
struct Concat<NodeList<A...>, NodeList<B...>, Rest...>
{
	using type = typename Concat<NodeList<A..., B...>, Rest...>::type;
};

template<typename Ids, typename List>
struct GroupOfList;

template<typename Ids, typename... Members>
struct GroupOfList<Ids, NodeList<Members...>>
{
	using type = ParentNode<Ids, Members...>;
};

template<int A, int B, int C, typename... Members>
using Group = ParentNode<NodeIds<A, B, C, 1>, Members...>;

// A group whose members come from several lists, some of them empty.
template<int A, int B, int C, typename... Lists>
using GroupOf = typename GroupOfList<NodeIds<A, B, C, 1>, typename Concat<Lists...>::type>::type;

template<typename... Members>
using List = NodeList<Members...>;

using None = List<>;

template<size_t Count, typename Node>
struct RepeatList
{
	using type = typename Concat<NodeList<Node>, typename RepeatList<Count - 1, Node>::type>::type;
};

template<typename Node>
struct RepeatList<0, Node>
{
	using type = NodeList<>;
};

template<size_t Count, typename Node>
using Repeat = typename RepeatList<Count, Node>::type;
}
