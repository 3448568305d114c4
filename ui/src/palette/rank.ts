import type { Project } from "@/model/types";

// Fuzzy ranking of projects for the quick-launch palette.
//
// Every word of the query has to appear, letters in order but not necessarily together, in the
// title, the path or the description of a project. Each word is placed where it scores best,
// by dynamic programming over the text: a matched letter earns a base score, more at the start
// of a word (after a separator, at a lower-to-upper case change, at each CJK character) and more
// again when it follows the previous matched letter; skipped letters between two matches cost a
// little. A word counts in the field where it scores best, and the title weighs the most.

/** Which text of a project a query word was found in. */
export type Field = "title" | "path" | "description";
const FIELDS: readonly Field[] = ["title", "path", "description"];
const WEIGHT: Readonly<Record<Field, number>> = { title: 2, path: 1, description: 0.8 };

const SCORE_MATCH = 16;
const GAP_START = 3;
const GAP_EXTEND = 1;
const BONUS_FIRST_CHAR = 10;
const BONUS_WORD_START = 9;
const BONUS_CAMEL = 7;
const BONUS_CJK = 6;
const BONUS_DIGIT_AFTER_LETTER = 4;
const BONUS_CONSECUTIVE = 5;
// The first query letter's bonus counts double: where a word starts matters most.
const FIRST_LETTER_MULTIPLIER = 2;
// A title that is the whole query outranks everything that merely contains it.
const BONUS_EXACT_TITLE = 1000;
const NONE = -1e9;

/**
 * Lower-cases one code point at a time and keeps a character whose lower case has another
 * length ("İ" becomes two code units), so that positions in the lowered text are positions in
 * the text as shown.
 */
export function lowerKeepingLength(text: string): string {
  let ascii = true;
  for (let i = 0; i < text.length; i += 1) {
    if (text.charCodeAt(i) > 127) {
      ascii = false;
      break;
    }
  }
  if (ascii) return text.toLowerCase();
  let lowered = "";
  for (const char of text) {
    const lower = char.toLowerCase();
    lowered += lower.length === char.length ? lower : char;
  }
  return lowered;
}

const CJK = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}]/u;
const LETTER = /\p{L}/u;
const UPPER = /\p{Lu}/u;
const WORD_CHAR = /[\p{L}\p{N}]/u;

const enum Kind {
  Separator,
  Lower,
  Upper,
  Digit,
  Cjk,
  OtherLetter,
}

function kindOf(text: string, index: number): Kind {
  const code = text.charCodeAt(index);
  if (code < 128) {
    if (code >= 97 && code <= 122) return Kind.Lower;
    if (code >= 65 && code <= 90) return Kind.Upper;
    if (code >= 48 && code <= 57) return Kind.Digit;
    return Kind.Separator;
  }
  // The low half of a surrogate pair belongs to the character before it.
  if (code >= 0xdc00 && code <= 0xdfff && index > 0) return kindOf(text, index - 1);
  const char = String.fromCodePoint(text.codePointAt(index)!);
  if (CJK.test(char)) return Kind.Cjk;
  if (UPPER.test(char)) return Kind.Upper;
  if (LETTER.test(char)) return Kind.Lower;
  if (WORD_CHAR.test(char)) return Kind.Digit;
  return Kind.Separator;
}

/** How much a match at each position of `text` is worth beyond the base score. */
export function positionBonuses(text: string): Uint8Array {
  const bonuses = new Uint8Array(text.length);
  let previous = Kind.Separator;
  for (let i = 0; i < text.length; i += 1) {
    const kind = kindOf(text, i);
    let bonus = 0;
    if (kind !== Kind.Separator) {
      if (i === 0) bonus = BONUS_FIRST_CHAR;
      else if (kind === Kind.Cjk) bonus = previous === Kind.Separator ? BONUS_WORD_START : BONUS_CJK;
      else if (previous === Kind.Separator || previous === Kind.Cjk) bonus = BONUS_WORD_START;
      else if (kind === Kind.Upper && previous === Kind.Lower) bonus = BONUS_CAMEL;
      else if (kind === Kind.Digit && previous !== Kind.Digit) bonus = BONUS_DIGIT_AFTER_LETTER;
    }
    // The second code unit of a pair continues its character.
    const code = text.charCodeAt(i);
    if (code >= 0xdc00 && code <= 0xdfff && i > 0) bonus = 0;
    bonuses[i] = bonus;
    previous = kind;
  }
  return bonuses;
}

interface SearchableText {
  lowered: string;
  bonuses: Uint8Array | undefined;
  source: string;
}

interface Searchable extends Record<Field, SearchableText> {
  /** The lowered title with its blanks collapsed, to compare with the whole query. */
  titleKey: string;
}

// Per record, computed when it is first searched. Records are replaced, never changed in
// place, so what is kept here never goes stale, and it goes away with its record.
const prepared = new WeakMap<Project, Searchable>();

function searchable(project: Project): Searchable {
  let texts = prepared.get(project);
  if (!texts) {
    const make = (source: string | null | undefined): SearchableText => {
      const text = source ?? "";
      return { lowered: lowerKeepingLength(text), bonuses: undefined, source: text };
    };
    const title = make(project.title);
    texts = {
      title,
      path: make(project.path),
      description: make(project.description),
      titleKey: title.lowered.trim().split(/\s+/u).join(" "),
    };
    prepared.set(project, texts);
  }
  return texts;
}

function bonusesOf(text: SearchableText): Uint8Array {
  if (!text.bonuses) text.bonuses = positionBonuses(text.source);
  return text.bonuses;
}

/** The words of a query, lower-cased; none when it is blank. */
export function queryWords(query: string): string[] {
  const trimmed = query.trim();
  if (trimmed === "") return [];
  return lowerKeepingLength(trimmed).split(/\s+/u);
}

// Work space of the alignment, grown as needed and reused: ranking thousands of projects per
// keystroke should not allocate for each of them. One entry per usable placement of a letter.
let cellPositions = new Int32Array(256);
let cellScores = new Int32Array(256);
let cellRuns = new Int32Array(256);
let cellSources = new Int32Array(256);

function ensureSpace(size: number) {
  if (cellPositions.length >= size) return;
  let length = cellPositions.length;
  while (length < size) length *= 2;
  cellPositions = new Int32Array(length);
  cellScores = new Int32Array(length);
  cellRuns = new Int32Array(length);
  cellSources = new Int32Array(length);
}

function bestSingle(text: string, bonuses: Uint8Array, letter: string): number {
  let best = NONE;
  for (let at = text.indexOf(letter); at >= 0; at = text.indexOf(letter, at + 1)) {
    const score = SCORE_MATCH + bonuses[at]! * FIRST_LETTER_MULTIPLIER;
    if (score > best) best = score;
  }
  return best;
}

/**
 * The best score of `word` in `text` (NONE when its letters do not all appear in order), and
 * with `positions` given, the positions of the letters of that best placement.
 *
 * Row by row, one query letter each, only the places where that letter occurs are visited: a
 * place is reached either straight from the previous letter one to its left (a run) or across
 * a gap from any earlier place of the previous letter. A gap of n letters costs
 * GAP_START + GAP_EXTEND·(n − 1), so the best earlier place is the one with the largest
 * score + GAP_EXTEND·position, kept as a running maximum while both rows are walked together.
 */
function align(text: string, bonuses: Uint8Array, word: string, positions?: number[]): number {
  const m = word.length;
  if (m === 1 && !positions) return bestSingle(text, bonuses, word);
  // A placement starts no earlier than the first occurrence of the first letter (found while
  // checking that the letters appear in order at all) and ends no later than the last
  // occurrence of the last letter.
  let from = -1;
  let at = 0;
  for (let j = 0; j < m; j += 1) {
    at = text.indexOf(word[j]!, at);
    if (at < 0) return NONE;
    if (j === 0) from = at;
    at += 1;
  }
  const to = text.lastIndexOf(word[m - 1]!);
  ensureSpace(m * (to - from + 1));
  const pos = cellPositions;
  const score = cellScores;
  const run = cellRuns;
  const source = cellSources;

  let count = 0;
  let previousStart = 0;
  let previousEnd = 0;
  for (let j = 0; j < m; j += 1) {
    const letter = word[j]!;
    const rowStart = count;
    let q = previousStart;
    let gapBest = NONE;
    let gapFrom = -1;
    const first = j === 0 ? from : pos[previousStart]! + 1;
    for (let i = text.indexOf(letter, first); i >= 0 && i <= to; i = text.indexOf(letter, i + 1)) {
      const bonus = bonuses[i]!;
      let best = NONE;
      let bestRun = bonus;
      let bestSource = -1;
      if (j === 0) {
        best = SCORE_MATCH + bonus * FIRST_LETTER_MULTIPLIER;
      } else {
        while (q < previousEnd && pos[q]! <= i - 2) {
          const reach = score[q]! + GAP_EXTEND * pos[q]!;
          if (reach >= gapBest) {
            gapBest = reach;
            gapFrom = q;
          }
          q += 1;
        }
        if (q < previousEnd && pos[q] === i - 1) {
          // A run keeps the bonus of the word start it began at.
          const carried = Math.max(run[q]!, bonus, BONUS_CONSECUTIVE);
          best = score[q]! + SCORE_MATCH + carried;
          bestRun = Math.max(run[q]!, bonus);
          bestSource = q;
        }
        if (gapFrom >= 0) {
          const jumped = gapBest - GAP_EXTEND * (i - 2) - GAP_START + SCORE_MATCH + bonus;
          if (jumped > best) {
            best = jumped;
            bestRun = bonus;
            bestSource = gapFrom;
          }
        }
        if (bestSource < 0) continue;
      }
      pos[count] = i;
      score[count] = best;
      run[count] = bestRun;
      source[count] = bestSource;
      count += 1;
    }
    if (count === rowStart) return NONE;
    previousStart = rowStart;
    previousEnd = count;
  }

  let best = NONE;
  let end = -1;
  for (let c = previousStart; c < previousEnd; c += 1) {
    if (score[c]! > best) {
      best = score[c]!;
      end = c;
    }
  }
  if (positions) {
    const found: number[] = [];
    for (let c = end; c >= 0; c = source[c]!) found.push(pos[c]!);
    positions.push(...found.reverse());
  }
  return best;
}

interface WordPlacement {
  field: Field;
  score: number;
}

// The most a word of `length` letters can score in any text: every letter at the best bonus.
function ceiling(length: number): number {
  return SCORE_MATCH * length + BONUS_FIRST_CHAR * FIRST_LETTER_MULTIPLIER + BONUS_FIRST_CHAR * (length - 1);
}

function placeWord(texts: Searchable, word: string): WordPlacement | undefined {
  let placement: WordPlacement | undefined;
  const most = ceiling(word.length);
  for (const field of FIELDS) {
    const text = texts[field];
    if (text.lowered.length < word.length) continue;
    // A field that could not beat the placement found already is not aligned at all.
    if (placement && most * WEIGHT[field] <= placement.score) continue;
    const raw = align(text.lowered, bonusesOf(text), word);
    if (raw <= NONE) continue;
    const score = raw * WEIGHT[field];
    if (!placement || score > placement.score) placement = { field, score };
  }
  return placement;
}

/** A project's score for the query's words, or undefined when one of them is found nowhere. */
export function scoreProject(project: Project, words: readonly string[]): number | undefined {
  if (words.length === 0) return 0;
  const texts = searchable(project);
  let total = 0;
  for (const word of words) {
    const placement = placeWord(texts, word);
    if (!placement) return undefined;
    total += placement.score;
  }
  if (texts.titleKey === words.join(" ")) total += BONUS_EXACT_TITLE;
  return total;
}

/** Positions, in the title and in the path as stored, of the letters each query word matched. */
export interface MatchPositions {
  title: number[];
  path: number[];
}

/**
 * Where the query's words were found in a project's title and path: each word in the field
 * that decided its score (a word found best in the description, which rows do not show,
 * marks nothing).
 */
export function matchPositions(project: Project, query: string): MatchPositions {
  const marks: MatchPositions = { title: [], path: [] };
  const texts = searchable(project);
  for (const word of queryWords(query)) {
    const placement = placeWord(texts, word);
    if (!placement || placement.field === "description") continue;
    const text = texts[placement.field];
    align(text.lowered, bonusesOf(text), word, marks[placement.field]);
  }
  for (const field of ["title", "path"] as const) marks[field] = [...new Set(marks[field])].sort((a, b) => a - b);
  return marks;
}

export interface RankedProject {
  project: Project;
  /** Among the recent launches (listed first while the query is blank). */
  recent: boolean;
  /** A run of it is going (listed before everything else). */
  running?: boolean;
}

/**
 * `ranked` with the projects that have a run going moved to the front, in the order they had;
 * the rest keep theirs.
 */
export function runningFirst(ranked: readonly RankedProject[], running: ReadonlySet<string>): RankedProject[] {
  if (running.size === 0) return ranked as RankedProject[];
  const first: RankedProject[] = [];
  const rest: RankedProject[] = [];
  for (const entry of ranked) {
    if (running.has(entry.project.id)) first.push({ ...entry, running: true, recent: false });
    else rest.push(entry);
  }
  return first.length === 0 ? (ranked as RankedProject[]) : [...first, ...rest];
}

/**
 * The palette's list. A blank query lists the recent launches first, most recent first (ids
 * that name no project are skipped), then every other project in stored order. Otherwise the
 * matching projects, best first; equal scores keep stored order.
 */
export function rankProjects(projects: readonly Project[], query: string, recentIds: readonly string[] = []): RankedProject[] {
  const words = queryWords(query);
  if (words.length === 0) return recentFirst(projects, recentIds);
  return rankCandidates(projects, words).ranked;
}

function recentFirst(projects: readonly Project[], recentIds: readonly string[]): RankedProject[] {
  if (recentIds.length === 0) return projects.map((project) => ({ project, recent: false }));
  const byId = new Map<string, Project>();
  for (const project of projects) if (!byId.has(project.id)) byId.set(project.id, project);
  const listed: RankedProject[] = [];
  const taken = new Set<Project>();
  for (const id of recentIds) {
    const project = byId.get(id);
    if (!project || taken.has(project)) continue;
    taken.add(project);
    listed.push({ project, recent: true });
  }
  for (const project of projects) if (!taken.has(project)) listed.push({ project, recent: false });
  return listed;
}

/** `candidates` in stored order; `matched` keeps that order for narrowing later. */
function rankCandidates(candidates: readonly Project[], words: readonly string[]) {
  const scored: { project: Project; score: number; order: number }[] = [];
  for (let order = 0; order < candidates.length; order += 1) {
    const project = candidates[order]!;
    const score = scoreProject(project, words);
    if (score !== undefined) scored.push({ project, score, order });
  }
  const matched = scored.map((entry) => entry.project);
  scored.sort((a, b) => b.score - a.score || a.order - b.order);
  return { ranked: scored.map(({ project }): RankedProject => ({ project, recent: false })), matched };
}

/**
 * Ranking that remembers its last answer: while the user only adds to the query, the projects
 * that can still match are among those that matched before, so only they are scored again.
 */
export function createRanker() {
  let last: { projects: readonly Project[]; query: string; matched: Project[] } | undefined;

  return function rank(projects: readonly Project[], query: string, recentIds: readonly string[] = []): RankedProject[] {
    const words = queryWords(query);
    if (words.length === 0) {
      last = undefined;
      return recentFirst(projects, recentIds);
    }
    const normalized = words.join(" ");
    const narrowing = last !== undefined && last.projects === projects && normalized.startsWith(last.query);
    const { ranked, matched } = rankCandidates(narrowing ? last!.matched : projects, words);
    last = { projects, query: normalized, matched };
    return ranked;
  };
}

/**
 * Prepares the searchable texts of `projects` from `start` on until `budget` milliseconds have
 * passed, so that the first keystroke does not pay for thousands of records at once. Answers
 * where to go on, or undefined when every record is ready.
 */
export function prepareSome(projects: readonly Project[], start: number, budget: number): number | undefined {
  const deadline = performance.now() + budget;
  for (let index = start; index < projects.length; index += 1) {
    const texts = searchable(projects[index]!);
    for (const field of FIELDS) bonusesOf(texts[field]);
    if ((index & 63) === 63 && performance.now() >= deadline) return index + 1;
  }
  return undefined;
}
