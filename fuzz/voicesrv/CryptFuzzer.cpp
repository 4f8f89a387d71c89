// The voice crypt layer under a fixed key: a sender seals datagrams in
// order and the fuzzer decides which reach the receiver, when, and how
// often. The input is a script of steps: seal and deliver, seal and hold
// back, deliver a held one, lose a run of datagrams, or offer any bytes.
// The receiver's nonce follows the newest datagram it opened; counting the
// sender's datagrams 1, 2, ... (the nonce's first byte wraps into the second
// along the way):
//   - a datagram never opens twice (a replay is refused);
//   - one up to 127 ahead of the newest opened always opens (the gap is
//     counted lost), one up to 29 behind opens if it never opened (late);
//   - what opens is what was sealed; good and late count the openings;
//     one further away is read under another nonce, so it opens only as a
//     forgery would.

#include "VoiceCrypt.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "FuzzCheck.h"

namespace
{
using ky::VoiceCryptState;
using ky::kVoiceCryptOverhead;

void FixedKey(VoiceCryptState& state)
{
	for (size_t i = 0; i < state.key.size(); ++i)
	{
		state.key[i] = uint8_t(0x40 + i);
	}
	mbedtls_aes_setkey_enc(&state.encryptKey, state.key.data(), 128);
	mbedtls_aes_setkey_dec(&state.decryptKey, state.key.data(), 128);
	state.valid = true;
}

std::vector<uint8_t> PlainOf(uint64_t number, size_t length)
{
	std::vector<uint8_t> plain(length);
	for (size_t i = 0; i < length; ++i)
	{
		plain[i] = uint8_t(number * 31 + i);
	}
	return plain;
}

struct Sealed
{
	uint64_t number;
	std::vector<uint8_t> packet;
};

class Pair
{
public:
	explicit Pair(uint8_t first, uint8_t second)
	{
		m_sender.Reset();
		m_receiver.Reset();
		FixedKey(m_sender);
		FixedKey(m_receiver);
		m_sender.encryptNonce = {first, second};
		m_receiver.StartDecryptNonce(m_sender.encryptNonce);
	}

	Sealed Seal(size_t length)
	{
		uint64_t number = ++m_sealed;
		std::vector<uint8_t> plain = PlainOf(number, length);
		std::vector<uint8_t> packet(length + kVoiceCryptOverhead);
		m_sender.Encrypt(plain.data(), packet.data(), length);
		return {number, packet};
	}

	void Deliver(const Sealed& sealed)
	{
		std::vector<uint8_t> plain(sealed.packet.size() - kVoiceCryptOverhead);
		uint32_t good = m_receiver.good, late = m_receiver.late;
		bool opened = m_receiver.Decrypt(sealed.packet.data(), plain.data(), sealed.packet.size());
		bool before = m_opened.contains(sealed.number);
		Check(!(opened && before));
		if (sealed.number > m_newest && sealed.number - m_newest <= 127)
		{
			Check(opened);
		}
		if (sealed.number < m_newest && m_newest - sealed.number <= 29 && !before)
		{
			Check(opened);
		}
		if (!opened)
		{
			Check(m_receiver.good == good && m_receiver.late == late);
			return;
		}
		bool inWindow = (sealed.number > m_newest && sealed.number - m_newest <= 127) ||
		                (sealed.number < m_newest && m_newest - sealed.number <= 29);
		if (!inWindow && plain != PlainOf(sealed.number, plain.size()))
		{
			// Beyond the window the receiver takes the datagram for another
			// nonce, so opening it is a forged tag passing (once in 2^24).
			m_forged = true;
			return;
		}
		Check(plain == PlainOf(sealed.number, plain.size()));
		Check(m_receiver.good == good + 1);
		Check(m_receiver.late == late + (sealed.number < m_newest ? 1 : 0));
		m_opened.insert(sealed.number);
		m_newest = std::max(m_newest, sealed.number);
	}

	void Offer(const std::vector<uint8_t>& bytes)
	{
		std::vector<uint8_t> plain(bytes.size());
		// Any bytes: nothing to expect but safety (a forged tag of three
		// bytes may pass once in 2^24).
		if (m_receiver.Decrypt(bytes.data(), plain.data(), bytes.size()))
		{
			m_forged = true;
		}
	}

	bool Forged() const { return m_forged; }

private:
	VoiceCryptState m_sender;
	VoiceCryptState m_receiver;
	uint64_t m_sealed = 0;
	uint64_t m_newest = 0;
	std::set<uint64_t> m_opened;
	bool m_forged = false;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 2)
	{
		return 0;
	}
	Pair pair(data[0], data[1]);
	std::vector<Sealed> held;
	for (size_t at = 2; at + 1 < size && !pair.Forged();)
	{
		uint8_t op = data[at++];
		uint8_t operand = data[at++];
		switch (op % 5)
		{
		case 0:
			pair.Deliver(pair.Seal(operand % 64));
			break;
		case 1:
			if (held.size() < 64)
			{
				held.push_back(pair.Seal(operand % 64));
			}
			break;
		case 2:
			if (!held.empty())
			{
				const Sealed& sealed = held[operand % held.size()];
				pair.Deliver(sealed);
			}
			break;
		case 3:
			for (int i = 0; i < operand; ++i)
			{
				pair.Seal(1);
			}
			break;
		case 4:
		{
			size_t length = std::min<size_t>(operand % 32, size - at);
			pair.Offer(std::vector<uint8_t>(data + at, data + at + length));
			at += length;
			break;
		}
		}
	}
	return 0;
}
