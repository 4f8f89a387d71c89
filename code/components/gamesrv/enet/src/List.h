#pragma once

// Operations on the intrusive circular lists of ENetListNode.

#include "enet/Enet.h"

namespace ky::enet
{
inline ENetListNode* ListBegin(ENetListNode& list)
{
	return list.next;
}

inline ENetListNode* ListEnd(ENetListNode& list)
{
	return &list;
}

inline bool ListEmpty(const ENetListNode& list)
{
	return list.next == &list;
}

// Whether a node is in a list: one in none points at itself.
inline bool ListLinked(const ENetListNode& node)
{
	return node.next != &node;
}

inline void ListClear(ENetListNode& list)
{
	list.next = &list;
	list.previous = &list;
}

// Puts `node` before `position`.
inline ENetListNode* ListInsert(ENetListNode* position, ENetListNode* node)
{
	node->previous = position->previous;
	node->next = position;
	position->previous->next = node;
	position->previous = node;
	return node;
}

inline ENetListNode* ListRemove(ENetListNode* node)
{
	node->previous->next = node->next;
	node->next->previous = node->previous;
	node->next = node;
	node->previous = node;
	return node;
}

// Moves [first, last] (inclusive) before `position`.
inline void ListMove(ENetListNode* position, ENetListNode* first, ENetListNode* last)
{
	first->previous->next = last->next;
	last->next->previous = first->previous;

	first->previous = position->previous;
	last->next = position;
	first->previous->next = first;
	position->previous = last;
}
}
