/* The grammar of the command language (under construction). */
%require "3.0"
%define api.pure full
%{
int yylex(void*);
void yyerror(const char*);
%}
%token END_OF_INPUT
%%
main: END_OF_INPUT ;
%%
