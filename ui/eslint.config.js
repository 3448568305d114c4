import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// The interface is laid out in rooms, each allowed to lean only on the rooms below it:
//
//   model/ (types, defaults, pure rules) and lib/ (small helpers with no knowledge of Orvik)
//   → the shared rooms: i18n/, theme/, icons/, shell/, components/, launching/, color-picker/
//   → one room per feature, which never reaches into another feature
//   → app/, where the features meet.
//
// The colour picker is a control that both the project dialog and the settings use, so it
// lives with the shared rooms rather than among the features. test/ holds what the tests share
// (builders, the fake desktop, the whole window) and is open to test files only.
const FEATURES = ["agent", "board", "categories", "palette", "project-dialog", "repo-import", "settings"];
const SHARED = ["color-picker", "components", "i18n", "icons", "launching", "shell", "theme"];

const rooms = (names) => `^@/(${names.join("|")})(/|$)`;

const PARENT_PATH = {
  regex: "^\\.\\.(/|$)",
  message: "Reach another room through its @/ path, so the room rules below can see the import.",
};

/** `no-restricted-imports` for the files of one room, in a test file or in the product. */
function boundary(patterns) {
  return { "no-restricted-imports": ["error", { patterns: [PARENT_PATH, ...patterns] }] };
}

const TEST_FILES = ["src/**/*.test.ts", "src/**/*.test.tsx"];

function roomRules(room, { product, tests = product }) {
  return [
    { files: [`src/${room}/**`], ignores: TEST_FILES, rules: boundary(product) },
    { files: TEST_FILES.map((pattern) => pattern.replace("src/", `src/${room}/`)), rules: boundary(tests) },
  ];
}

const notTheTests = { regex: rooms(["test"]), message: "test/ serves the tests only." };
const notUpward = [
  { regex: rooms(FEATURES), message: "A shared room never depends on a feature." },
  { regex: rooms(["app"]), message: "Only the entry point and the tests reach app/." },
];

export default tseslint.config(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  reactHooks.configs.flat["recommended-latest"],
  {
    languageOptions: {
      ecmaVersion: 2022,
      globals: { ...globals.browser },
    },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules: {
      // Names starting with an underscore are left unused on purpose: a field taken out of a
      // record by destructuring, a parameter a signature requires.
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", destructuredArrayIgnorePattern: "^_", ignoreRestSiblings: true },
      ],
    },
  },
  { files: ["eslint.config.js", "vite.config.ts"], languageOptions: { globals: { ...globals.node } } },

  ...roomRules("model", {
    product: [{ regex: "^@/", message: "model/ imports nothing of ours." }],
    tests: [{ regex: "^@/(?!test/)", message: "model/ imports nothing of ours; its tests may use test/." }],
  }),
  ...roomRules("lib", {
    product: [{ regex: "^@/(?!model/)", message: "lib/ leans on model/ at most." }],
    tests: [{ regex: "^@/(?!(model|test)/)", message: "lib/ leans on model/ at most; its tests may use test/." }],
  }),
  ...SHARED.flatMap((room) => roomRules(room, { product: [...notUpward, notTheTests], tests: notUpward })),
  ...FEATURES.flatMap((room) => {
    const others = { regex: rooms(FEATURES.filter((name) => name !== room)), message: "A feature never imports another feature; they meet in app/." };
    const upward = { regex: rooms(["app"]), message: "A feature never depends on app/." };
    return roomRules(room, { product: [others, upward, notTheTests], tests: [others, upward] });
  }),
  ...roomRules("app", { product: [notTheTests], tests: [] }),
);
