/*
 * Builds five named samples from the klv_builder helpers. The primer pack maps tags 0x3C0A and
 * 0x8001 to the two ULs defined here, and the Preface set uses those same tags, so each of its
 * items can be resolved through the primer.
 */
#include "testing/mxf/klv_samples.h"

namespace fixtures::klv {

const Bytes kInstanceUidUl = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x15, 0x02, 0x00, 0x00, 0x00, 0x00};
const Bytes kDynamicItemUl = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x0D, 0x0E, 0x17, 0x01, 0x04, 0x03, 0x03, 0x01, 0x01};

std::vector<Sample> klvSamples() {
    const Bytes uid(16, 0xA5);
    const Bytes primer = primerPack({{0x3C0A, kInstanceUidUl}, {0x8001, kDynamicItemUl}});
    const Bytes preface = localSet(kPrefaceKey, {item(0x3C0A, uid), item(0x8001, {'a', 'b', 'c'}), item(0x3B02, Bytes(8, 1))});
    std::vector<Sample> samples;
    samples.push_back({"header_partition", concat({partitionPack(0x02, 0x04, 512), fill(40), primer, preface})});
    samples.push_back({"local_set_2byte", preface});
    samples.push_back({"local_set_ber", localSet(kPrefaceKey, {item(0x3C0A, uid, 0), item(0x8001, Bytes(200, 7), 0)})});
    samples.push_back({"primer_pack", primer});
    Bytes forms;
    // Form n gives a Fill KLV with 3·n zero bytes of value (form 7: 21 bytes); form 8 is left out.
    for (int form = 0; form <= 7; ++form) append(forms, klv(kFillKey, Bytes(static_cast<size_t>(form) * 3, 0), form));
    append(forms, partitionPack(0x03, 0x01));
    samples.push_back({"ber_forms", forms});
    return samples;
}

}  // namespace fixtures::klv
