// ESLint's own recommended rules over the project's JavaScript, run from the top of the tree
// (tests/lint.sh): the page's script, its tests and its benchmark.
import js from '@eslint/js';
import globals from 'globals';

export default [
  js.configs.recommended,
  {
    // The page's script, a classic script in the page.
    files: ['src/web/**/*.js'],
    languageOptions: { sourceType: 'script', globals: globals.browser },
  },
  {
    // The tests and the benchmark run in node and hand functions to the page, which run there.
    files: ['tests/web/**/*.mjs', 'bench/**/*.mjs'],
    languageOptions: { sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
  },
];
