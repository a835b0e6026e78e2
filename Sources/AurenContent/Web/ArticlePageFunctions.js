// The page functions of article extraction. The host runs this file after
// Mozilla Readability and the prelude it generates (aurenNoiseMarks,
// aurenBracketMark, aurenSanitized, aurenSpoken) and before the main body
// (ArticleExtractionMain.js), all as the body of one async function in the
// application's own script world: the page's scripts do not see these
// names, and this code sees the page's document.

// Back matter: sections such as references and notes, dropped from the copy
// before Readability sees it.
const aurenBackMatterNames =
  /^(references|notes|footnotes|citations|sources|bibliography|further reading|external links|see also|notes and references|references and notes|works cited)$/;

// What a heading says, for comparing with the names of back matter.
function aurenHeadingLabel(heading) {
  return heading.textContent
    .replace(/\[[^\]]*\]/g, " ")
    .replace(/&/g, " and ")
    .replace(/\s+/g, " ")
    .replace(/^[\s\p{P}\p{S}]+|[\s\p{P}\p{S}]+$/gu, "")
    .replace(/^\d+(?:\.\d+)*[.)]?\s+/u, "")
    .toLowerCase();
}

function aurenHeadingLevel(heading) {
  return Number(heading.tagName.charAt(1));
}

// Removes each back-matter heading with what follows it up to the next
// heading of its rank or higher inside its part of the page, then the
// wrappers that are left holding nothing spoken and no heading.
function aurenDropBackMatter(doc) {
  const fallback = doc.body || doc.documentElement;
  const headings = Array.from(doc.querySelectorAll(aurenHeadingNames));
  for (const heading of headings) {
    if (!heading.isConnected || !aurenBackMatterNames.test(aurenHeadingLabel(heading))) continue;
    const level = aurenHeadingLevel(heading);
    const root = heading.closest("article, main, aside, nav") || fallback;
    let end = null;
    for (const other of root.querySelectorAll(aurenHeadingNames)) {
      if (other === heading || heading.contains(other)) continue;
      if (!(heading.compareDocumentPosition(other) & Node.DOCUMENT_POSITION_FOLLOWING)) continue;
      if (aurenHeadingLevel(other) <= level) {
        end = other;
        break;
      }
    }
    const range = doc.createRange();
    range.setStartAfter(heading);
    if (end) {
      range.setEndBefore(end);
    } else {
      range.setEnd(root, root.childNodes.length);
    }
    range.deleteContents();
    let wrapper = heading.parentElement;
    heading.remove();
    while (
      wrapper &&
      wrapper !== root &&
      root.contains(wrapper) &&
      !wrapper.querySelector(aurenHeadingNames) &&
      !aurenArticleBlocks(wrapper).some((block) => aurenSpoken(block.text))
    ) {
      const parent = wrapper.parentElement;
      wrapper.remove();
      wrapper = parent;
    }
  }
}

// Headings marked through Readability: every heading and every block of the
// copy carries an id that Readability's output keeps, so that the headings
// Readability drops can be put back in front of their sections.
const aurenHeadingNames = "h1, h2, h3, h4, h5, h6";

// Elements whose content would become text when the article is parsed again:
// their block id goes on the element itself.
const aurenRawTextNames = new Set(["xmp", "noembed", "noframes", "plaintext"]);

function aurenClearMarks(root) {
  const marked = Array.from(root.querySelectorAll("[data-auren-b], [data-auren-h]"));
  if (root.nodeType === Node.ELEMENT_NODE) marked.push(root);
  for (const element of marked) {
    element.removeAttribute("data-auren-b");
    element.removeAttribute("data-auren-h");
  }
}

// Records each heading of `doc` (its text, level, whether it lies in page
// furniture, whether it is spoken, how many blocks came before it, and the
// blocks and deeper headings of its section) and marks the headings and the
// blocks' text. Returns the records and the ids of the spoken blocks outside
// furniture.
function aurenRecordHeadings(doc, visible, unlikelyRoles) {
  const root = doc.body || doc.documentElement;
  aurenClearMarks(root);
  const skip = (element) =>
    !visible(element) || (element.getAttribute("aria-modal") === "true" && element.getAttribute("role") === "dialog");

  const furnitureNames = new Set(["nav", "aside", "footer", "form", "dialog", "menu"]);
  const sectioningNames = new Set(["article", "aside", "main", "nav", "section"]);
  const isFurniture = (element) => {
    if (furnitureNames.has(element.localName)) return true;
    if (element.localName === "header") {
      let inside = false;
      for (let ancestor = element.parentElement; ancestor; ancestor = ancestor.parentElement) {
        if (sectioningNames.has(ancestor.localName)) {
          inside = true;
          break;
        }
      }
      if (!inside) return true;
    }
    const role = element.getAttribute("role");
    return role !== null && unlikelyRoles.includes(role);
  };
  const furniture = new Map();
  const inFurniture = (element) => {
    if (!element || element === root || element.nodeType !== Node.ELEMENT_NODE) return false;
    if (furniture.has(element)) return furniture.get(element);
    const result = isFurniture(element) || inFurniture(element.parentElement);
    furniture.set(element, result);
    return result;
  };

  const weights = new Map();
  const addWeight = (element, text, spoken) => {
    if (!spoken) return;
    const weight = aurenSanitized(text).length;
    for (let node = element; node && node !== root; node = node.parentElement) {
      weights.set(node, (weights.get(node) || 0) + weight);
    }
  };

  const walked = aurenArticleBlocks(root, { skip });
  // A block that is the whole walk of its owner, with no other block inside
  // that owner, has its id on the owner itself: the first marked element and
  // the place a heading goes before are the same as with a data element
  // around each of its text nodes (nothing comes before the first one inside
  // the owner), and Readability keeps the attributes of the elements it
  // renames. This saves a new element for every text node of a long page.
  const ownBlocks = new Map();
  const holdingBlocks = new Set();
  for (const block of walked) {
    if (block.level > 0) continue;
    ownBlocks.set(block.owner, (ownBlocks.get(block.owner) || 0) + 1);
  }
  for (const block of walked) {
    for (let ancestor = block.owner.parentElement; ancestor && ancestor !== root; ancestor = ancestor.parentElement) {
      if (holdingBlocks.has(ancestor)) break;
      holdingBlocks.add(ancestor);
    }
  }
  const ownsOnly = (block) =>
    block.owner !== root &&
    block.owner.nodeType === Node.ELEMENT_NODE &&
    ownBlocks.get(block.owner) === 1 &&
    !holdingBlocks.has(block.owner) &&
    !block.owner.hasAttribute("data-auren-b");

  const records = [];
  const recordOf = new Map();
  const sequence = [];
  const content = [];
  let blockCount = 0;
  for (const block of walked) {
    if (block.level > 0) {
      const heading = block.owner.closest(aurenHeadingNames);
      if (!heading) continue;
      addWeight(heading, block.text, aurenSpoken(block.text));
      const known = recordOf.get(heading);
      if (known) {
        known.text += " " + block.text;
        continue;
      }
      const record = {
        id: String(records.length),
        level: aurenHeadingLevel(heading),
        text: block.text,
        furniture: inFurniture(heading),
        spoken: false,
        blocksBefore: blockCount,
        section: [],
      };
      records.push(record);
      recordOf.set(heading, record);
      heading.setAttribute("data-auren-h", record.id);
      sequence.push({ heading: record, element: heading });
    } else {
      const spoken = aurenSpoken(block.text);
      addWeight(block.owner, block.text, spoken);
      const id = String(blockCount++);
      const onOwner = ownsOnly(block);
      if (onOwner) block.owner.setAttribute("data-auren-b", id);
      for (const node of onOwner ? [] : block.nodes) {
        const parent = node.parentNode;
        if (!parent || !/\S/.test(node.data)) continue;
        if (parent.nodeType === Node.ELEMENT_NODE && aurenRawTextNames.has(parent.localName)) {
          if (!parent.hasAttribute("data-auren-b")) parent.setAttribute("data-auren-b", id);
          continue;
        }
        const mark = doc.createElement("data");
        mark.setAttribute("data-auren-b", id);
        parent.insertBefore(mark, node);
        mark.appendChild(node);
      }
      if (spoken && !inFurniture(block.owner)) content.push(id);
      sequence.push({ block: id, owner: block.owner, spoken });
    }
  }
  for (const record of records) record.spoken = aurenSpoken(record.text);

  sequence.forEach((entry, index) => {
    if (!entry.heading) return;
    const record = entry.heading;
    if (record.furniture || !record.spoken) return;
    // The largest element around the heading that holds no other spoken text.
    const own = weights.get(entry.element) || 0;
    let wrapper = entry.element;
    for (let ancestor = entry.element.parentElement; ancestor && ancestor !== root; ancestor = ancestor.parentElement) {
      if ((weights.get(ancestor) || 0) !== own) break;
      wrapper = ancestor;
    }
    for (let next = index + 1; next < sequence.length; next++) {
      const later = sequence[next];
      if (later.heading) {
        if (later.heading.furniture || !later.heading.spoken) continue;
        if (later.heading.level <= record.level) break;
        record.section.push({ heading: later.heading.id });
      } else if (later.spoken && !wrapper.contains(later.owner)) {
        record.section.push({ block: later.block, counts: !inFurniture(later.owner) });
      }
    }
  });
  return { headings: records, content };
}

// Notes the headings that Readability takes for the byline: it asks its
// byline test only while it has none, and removes the node it accepts.
function aurenWatchReadability(reader) {
  const bylines = new Set();
  const test = reader._isValidByline;
  reader._isValidByline = function (...args) {
    const accepted = test.apply(this, args);
    const node = args[0];
    if (accepted && node && node.nodeType === Node.ELEMENT_NODE) {
      if (node.hasAttribute("data-auren-h")) bylines.add(node.getAttribute("data-auren-h"));
      for (const heading of node.querySelectorAll("[data-auren-h]")) bylines.add(heading.getAttribute("data-auren-h"));
    }
    return accepted;
  };
  return { bylines };
}

// Whether a spoken block of `parent` comes before `target`: the blocks of
// aurenArticleBlocks(parent, {skip: none, until: target}), the walk ending at
// the first spoken one.
function aurenSpokenBefore(parent, target) {
  return aurenArticleBlocks(parent, { skip: () => false, until: target, untilSpoken: true }).some((block) =>
    aurenSpoken(block.text),
  );
}

function aurenBylineName(text) {
  return aurenSanitized(text).toLowerCase().replace(/^by /, "");
}

// Puts each recorded heading that Readability dropped back in front of the
// first part of its section that the article kept, last heading first.
function aurenRestoreHeadings(root, recorded, similarToTitle, byline, bylines) {
  const articleByline = byline ? aurenBylineName(byline) : null;
  const firstMarked = (name) => {
    const found = new Map();
    for (const element of root.querySelectorAll("[" + name + "]")) {
      const id = element.getAttribute(name);
      if (!found.has(id)) found.set(id, element);
    }
    return found;
  };
  const present = firstMarked("data-auren-h");
  const missing = (heading) =>
    !heading.furniture &&
    heading.spoken &&
    !present.has(heading.id) &&
    !bylines.has(heading.id) &&
    (articleByline === null || aurenBylineName(heading.text) !== articleByline);
  let blockMarks = null;
  const blocks = () => blockMarks || (blockMarks = firstMarked("data-auren-b"));
  const blockPresent = (id) =>
    blockMarks ? blockMarks.has(id) : root.querySelector('[data-auren-b="' + id + '"]') !== null;
  // The title heading counts unless a content block of the article comes
  // before it (content ids stand in walk order).
  let title = recorded.headings.find((heading) => (heading.level === 1 || heading.level === 2) && similarToTitle(heading.text));
  if (title) {
    const before = [];
    for (const id of recorded.content) {
      if (Number(id) >= title.blocksBefore) break;
      before.push(id);
    }
    if (before.length > 16) blocks();
    if (before.some(blockPresent)) title = undefined;
  }
  // Nothing to restore: the blocks' marks need not all be looked up.
  if (recorded.headings.every((heading) => !missing(heading) || heading === title)) return;
  blocks();

  for (let index = recorded.headings.length - 1; index >= 0; index--) {
    const heading = recorded.headings[index];
    if (!missing(heading) || heading === title) continue;
    if (!heading.section.some((entry) => entry.block !== undefined && entry.counts && blockMarks.has(entry.block))) continue;
    let target = null;
    for (const entry of heading.section) {
      target = entry.heading !== undefined ? present.get(entry.heading) : blockMarks.get(entry.block);
      if (target) break;
    }
    if (!target) continue;
    while (target.parentNode && target.parentNode !== root && !aurenSpokenBefore(target.parentNode, target)) {
      target = target.parentNode;
    }
    const restored = root.ownerDocument.createElement("h" + Math.max(heading.level, 2));
    restored.textContent = heading.text;
    target.parentNode.insertBefore(restored, target);
    present.set(heading.id, restored);
  }
}

// The article's text cut into blocks: {level, text}, the level 1-6 for text
// inside a heading and 0 otherwise. Figures, tables, preformatted text,
// forms, media and citation marks are left out. With `record`, elements that
// record.skip accepts are passed over, the walk ends at record.until, and
// each block also carries its owner (the root, block or heading whose walk
// made it) and its text nodes; with record.untilSpoken the walk also ends
// after the first spoken block.
const aurenPassedOver = new Set([
  "IMG", "PICTURE", "SVG", "MATH", "BUTTON", "INPUT", "SELECT", "TEXTAREA", "LABEL", "MAP", "SOURCE", "TRACK", "WBR",
]);
const aurenBlockEnding = new Set([
  "FIGURE", "FIGCAPTION", "PRE", "TABLE", "FORM", "FIELDSET", "IFRAME", "VIDEO", "AUDIO", "CANVAS", "OBJECT", "EMBED",
  "SCRIPT", "STYLE", "NOSCRIPT", "TEMPLATE", "DIALOG",
]);
const aurenOwnBlocks = new Set([
  "ADDRESS", "ARTICLE", "ASIDE", "BLOCKQUOTE", "DD", "DETAILS", "DIV", "DL", "DT", "FOOTER", "HEADER", "HGROUP", "LI",
  "MAIN", "NAV", "OL", "P", "SECTION", "SUMMARY", "UL",
]);
const aurenCitationMark = /^\s*\[[^\[\]]*\](?:\s*[,;–—-]?\s*\[[^\[\]]*\])*\s*$/;
// The sets above and the other tags the walk tells apart, by tag name.
const aurenTagKinds = new Map([
  ...Array.from(aurenPassedOver, (tag) => [tag, "passed"]),
  ...Array.from(aurenBlockEnding, (tag) => [tag, "ending"]),
  ...Array.from(aurenOwnBlocks, (tag) => [tag, "block"]),
  ...["H1", "H2", "H3", "H4", "H5", "H6"].map((tag) => [tag, "heading"]),
  ["BR", "break"],
  ["HR", "break"],
  ["SUP", "sup"],
]);

function aurenArticleBlocks(root, record) {
  const blocks = [];
  const skip = record && record.skip ? record.skip : null;
  const until = record ? record.until : undefined;
  const untilSpoken = Boolean(record && record.untilSpoken);
  let buffer = "";
  let nodes = [];
  let level = 0;
  let owner = root;
  let halted = false;

  const flush = () => {
    const text = buffer.replace(/\s+/g, " ").trim();
    if (text) {
      const block = { level, text };
      if (record) {
        block.owner = owner;
        block.nodes = nodes;
      }
      blocks.push(block);
      if (untilSpoken && aurenSpoken(text)) halted = true;
    }
    buffer = "";
    nodes = [];
  };
  const walkBlock = (element, blockLevel) => {
    flush();
    const outerLevel = level;
    const outerOwner = owner;
    level = blockLevel;
    owner = element;
    walkChildren(element);
    flush();
    level = outerLevel;
    owner = outerOwner;
  };
  const walkChildren = (node) => {
    let shown = null;
    const closed = node.nodeType === Node.ELEMENT_NODE && node.tagName.toUpperCase() === "DETAILS" && !node.hasAttribute("open");
    if (closed) shown = Array.from(node.children).find((child) => child.tagName.toUpperCase() === "SUMMARY") || null;
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (halted) return;
      if (record && until !== undefined && child === until) {
        halted = true;
        return;
      }
      if (closed && child !== shown) {
        if (until && child.contains(until)) {
          halted = true;
          return;
        }
        continue;
      }
      const type = child.nodeType;
      if (type === Node.TEXT_NODE || type === Node.CDATA_SECTION_NODE) {
        buffer += child.data;
        if (record) nodes.push(child);
        continue;
      }
      if (type !== Node.ELEMENT_NODE) continue;
      if (skip && skip(child)) continue;
      // HTML elements have upper-case tag names already; others (SVG, MathML)
      // are looked up upper-cased.
      const tag = child.tagName;
      const kind = aurenTagKinds.get(tag) || aurenTagKinds.get(tag.toUpperCase());
      if (kind === "passed") continue;
      if (kind === "ending" || kind === "break") {
        flush();
        continue;
      }
      if (kind === "sup" && aurenCitationMark.test(child.textContent)) continue;
      if (kind === "heading") {
        walkBlock(child, Number(tag.charAt(1)));
      } else if (kind === "block") {
        walkBlock(child, level);
      } else {
        walkChildren(child);
      }
    }
  };
  walkChildren(root);
  flush();
  return blocks;
}

// The shortest delay of the page's meta refreshes in seconds, or null.
function aurenRefreshDelay(doc) {
  let shortest = null;
  for (const meta of doc.querySelectorAll("meta[http-equiv]")) {
    if (meta.getAttribute("http-equiv").trim().toLowerCase() !== "refresh") continue;
    const match = /^\s*(\d+(?:\.\d*)?|\.\d+)/.exec(meta.getAttribute("content") || "");
    if (!match) continue;
    const delay = Number(match[1]);
    if (shortest === null || delay < shortest) shortest = delay;
  }
  return shortest;
}
