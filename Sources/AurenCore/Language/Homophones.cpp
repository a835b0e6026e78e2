/*
 * Parses two word tables written as text into lists of sets, and tells whether two words stand
 * together in one set. Each table is parsed the first time it is asked for and then kept, so the
 * references handed out stay valid. Table entries and looked-up words both go through NFC, which
 * lets a precomposed accent match a letter followed by a combining one. Nothing else is folded:
 * case and the form of the apostrophe must already agree.
 */
#include "AurenCore/Language/Homophones.hpp"

#include <string>

#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::SpokenWords {

namespace {

// Groups written as "one/won; two/to/too; ...".
std::vector<WordSet> groups(std::string_view table) {
    std::vector<WordSet> result;
    WordSet group;
    std::string word;
    const auto endWord = [&] {
        // Skipping empty words makes a stray or doubled "/" harmless, and normalising here means
        // the table may be typed in either accent form.
        if (!word.empty()) group.insert(Unicode::nfc(word));
        word.clear();
    };
    // Walks bytes, not characters. That works for accented words because the separators are ASCII,
    // and no byte of a multi-byte UTF-8 character is; the two bytes of "è" are simply added to the
    // word one after the other.
    for (const char c : table) {
        if (c == '/') {
            endWord();
        } else if (c == ';') {
            endWord();
            result.push_back(std::move(group));
            // A moved-from set has no guaranteed contents, so it is emptied before the next group
            // is gathered.
            group.clear();
        } else if (c != ' ') {
            // Spaces are dropped wherever they stand, even within a word, so an entry cannot
            // consist of two words: "a b" would be stored as "ab".
            word += c;
        }
    }
    // The last group has no ";" after it and is finished here; the emptiness test keeps a table
    // that does end in ";" from gaining an empty group.
    endWord();
    if (!group.empty()) result.push_back(std::move(group));
    return result;
}

// Both words must be in the same group; groups that share a word are not joined. From "a/i" and
// "i/eye/aye", "a" matches "i" and "i" matches "eye", but "a" does not match "eye".
bool holdsBoth(const std::vector<WordSet>& table, const std::string& a, const std::string& b) {
    for (const auto& group : table) {
        if (group.contains(a) && group.contains(b)) return true;
    }
    return false;
}

}  // namespace

// New entries must be lower case with the straight apostrophe, or a lookup will miss them. To make
// a word sound like all of a group, add it to that group; a separate pair links it to one word
// alone. The counts in the header's comment change with the table.
const std::vector<WordSet>& englishHomophones() {
    static const std::vector<WordSet> table = groups(
        "one/won; two/to/too; you/ewe/yew/u; eight/ate; our/hour; wood/would; i'll/isle/aisle; "
        "their/there/they're; your/you're/yore; its/it's; a/i; i/eye/aye; four/for/fore; we/wee; him/hymn; "
        "then/than; whose/who's; by/buy/bye; know/no; knew/new/gnu; hear/here; which/witch; "
        "whether/weather/wether; where/wear/ware; so/sew; be/bee; see/sea; in/inn; or/oar/ore; oh/owe; hi/high; "
        "way/weigh/whey; we've/weave; theirs/there's; you'll/yule; threw/through; whole/hole; cant/can't; "
        "wont/won't; dont/don't; right/write/rite/wright; rights/writes/rites; knight/night; knights/nights; "
        "meet/meat/mete; meets/meats; pair/pear/pare; pairs/pears/pares; air/heir/ere; wait/weight; "
        "waits/weights; flour/flower; flours/flowers; aloud/allowed; scene/seen; rain/reign/rein; "
        "rains/reigns/reins; pseudo/sudo; sun/son; suns/sons; break/brake; breaks/brakes; peace/piece; "
        "plain/plane; plains/planes; mail/male; tail/tale; tails/tales; sail/sale; sails/sales; road/rode/rowed; "
        "blue/blew; made/maid; dear/deer; week/weak; cell/sell; cells/sells; cent/scent/sent; site/sight/cite; "
        "sites/sights/cites; principal/principle; stationary/stationery; complement/compliment; higher/hire; "
        "idle/idol; mind/mined; missed/mist; passed/past; guessed/guest; steal/steel; stair/stare; "
        "stairs/stares; tide/tied; toe/tow; waist/waste; hair/hare; bare/bear; fair/fare; flew/flu/flue; "
        "grate/great; groan/grown; heal/heel; key/quay; knead/need; loan/lone; morning/mourning; pail/pale; "
        "pain/pane; pause/paws; pole/poll; poles/polls; pray/prey; profit/prophet; role/roll; roles/rolls; "
        "root/route; roots/routes; sole/soul; stake/steak; suite/sweet; tea/tee; throne/thrown; vain/vane/vein; "
        "wail/whale; warn/worn; wine/whine; yoke/yolk; beat/beet; berry/bury; berth/birth; board/bored; "
        "bread/bred; ceiling/sealing; cereal/serial; chews/choose; coarse/course; council/counsel; die/dye; "
        "doe/dough; feat/feet; find/fined; fir/fur; flea/flee; forth/fourth; foul/fowl; gait/gate; hall/haul; "
        "heard/herd; hoarse/horse; knows/nose; lessen/lesson; links/lynx; maize/maze; manner/manor; "
        "medal/meddle; naval/navel; overdo/overdue; patience/patients; peak/peek/pique; pedal/peddle; "
        "presence/presents; rap/wrap; real/reel; residence/residents; ring/wring; rote/wrote; seam/seem; "
        "seas/sees/seize; side/sighed; soar/sore; staid/stayed; tacks/tax; team/teem; time/thyme; vary/very; "
        "waive/wave; aid/aide; altar/alter; arc/ark; bail/bale; band/banned; billed/build; bite/byte/bight; "
        "bites/bytes; cache/cash; sink/sync; sinks/syncs; cue/queue; cues/queues; chord/cord; capital/capitol; "
        "creak/creek; crews/cruise; days/daze; discreet/discrete; dual/duel; faze/phase; flair/flare; hay/hey; "
        "hoard/horde; incite/insight; main/mane; mode/mowed; muscle/mussel; peal/peel; please/pleas; pour/pore; "
        "raise/rays/raze; rung/wrung; sign/sine; slow/sloe; stile/style; storey/story; straight/strait; "
        "symbol/cymbal; tire/tyre; troop/troupe; wet/whet; while/wile; wade/weighed");
    return table;
}

// Accents tell entries apart here, as in "a/à/as" and "ou/où", so a word that has lost its accents
// is looked up as a different word.
const std::vector<WordSet>& frenchHomophones() {
    static const std::vector<WordSet> table = groups(
        "sans/cent/sang/sent/s'en; vers/vert/verre/ver; foi/fois/foie; cour/cours/court; temps/tant/tend/tends; "
        "vin/vingt/vain; eau/haut/au/aux/ô; sept/set/cet/cette; pain/pin/peint; point/poing; cou/coup/coût; "
        "sot/seau/saut/sceau; mot/maux; père/paire/pair/perd; sa/ça; ces/ses/c'est/s'est/sais/sait; son/sont; "
        "ma/m'a; ta/t'a; mes/mais/met/mets; tes/t'es; leur/leurs; il/ils; elle/elles; mon/m'ont; ton/t'ont/thon; "
        "dix/dis/dit; et/est; a/à/as; ou/où; la/là/l'a; on/ont; ce/se; ni/n'y; si/s'y/ci/scie; "
        "quand/quant/qu'en/camp; faim/fin; mer/mère/maire; voie/voix/vois/voit; peux/peut; dois/doit; veux/veut; "
        "fais/fait; crois/croit; prends/prend; sors/sort; dors/dort; pars/part; vis/vit; lis/lit; écris/écrit; "
        "finis/finit; conte/compte/comte; contes/comptes/comtes");
    return table;
}

bool areHomophones(std::string_view a, std::string_view b, std::optional<std::string_view> language) {
    // ASCII text is already in NFC, so the common case skips the normalisation.
    const std::string first = UTF8::isASCII(a) ? std::string(a) : Unicode::nfc(a);
    const std::string second = UTF8::isASCII(b) ? std::string(b) : Unicode::nfc(b);
    const Languages selected = selection(language);
    // The tables are searched one after the other and never combined. With both languages
    // selected, "cent" and "sang" match through the French table, yet "scent" and "sang" do not,
    // although "cent" is grouped with each of them. A match in English returns before the French
    // table is needed.
    if (includesEnglish(selected) && holdsBoth(englishHomophones(), first, second)) return true;
    return includesFrench(selected) && holdsBoth(frenchHomophones(), first, second);
}

}  // namespace auren::SpokenWords
